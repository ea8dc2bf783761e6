#!/usr/bin/env python3
"""corlan-check's SARIF report against the SARIF 2.1.0 schema (committed in
sarif/, with its source named there), and its JSON report read back by
Python's json: both forms hold the same findings.

    sarif_test.py --checker <corlan-check> --schema <sarif-schema-2.1.0.json>
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def run(checker, args):
    p = subprocess.run([checker] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return p.returncode, p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--checker", required=True)
    ap.add_argument("--schema", required=True)
    a = ap.parse_args()
    with open(a.schema, encoding="utf-8") as f:
        schema = json.load(f)
    # The standard's file carries a slip of its own (see sarif/SOURCE.md): the
    # reports are validated against it without checking the schema itself.
    validator = jsonschema.Draft202012Validator(schema)

    root = tempfile.mkdtemp(prefix="corlan-check-sarif.")
    try:
        # Errors, warnings, findings about whole files, a path with a blank and
        # a comment in the station's code page.
        write(root, "plc1/RESET.PLC", b"OUT:2,0,0\nG_AR:1\nEXIT\n")
        write(root, "plc1/FLOW.PLC", b"OTU:2,3,1 ; \xb2\xe2\xca\xd4\nFL:MY FILE.F\nMOT:1,0,800&400&0\nGO:9\nEND\n")
        write(root, "plc1/MY FILE.F", b"OUT:2,0,2\n")
        write(root, "plc2/reset.plc", b"EXIT\n")
        write(root, "CalibTab.ini", b"[6_0]\nVoltage = 2,1,\nTrue = 0,10,\n")
        status, out = run(a.checker, ["--format", "sarif", "--slots", "1=0x81,2=0x83", root])
        assert status == 2, (status, out[:400])
        log = json.loads(out.decode("utf-8"))
        errors = sorted(validator.iter_errors(log), key=lambda e: list(e.path))
        for e in errors[:10]:
            print("schema:", list(e.path), e.message, file=sys.stderr)
        assert not errors, f"{len(errors)} schema errors"
        assert log["version"] == "2.1.0"
        run0 = log["runs"][0]
        rules = [r["id"] for r in run0["tool"]["driver"]["rules"]]
        results = run0["results"]
        assert results, "no results"
        for r in results:
            assert rules[r["ruleIndex"]] == r["ruleId"], r
            assert r["level"] == ("error" if r["ruleId"][0] == "E" else "warning"), r
        uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results}
        assert any(u.endswith("plc1/MY%20FILE.F") for u in uris), uris
        assert run0["invocations"][0]["executionSuccessful"] is True
        assert run0["invocations"][0]["exitCode"] == 2

        status, out = run(a.checker, ["--format", "json", "--slots", "1=0x81,2=0x83", root])
        assert status == 2, status
        report = json.loads(out.decode("utf-8"))
        found = [(f["code"], f["line"], f["column"]) for f in report["findings"]]
        sarif = [(r["ruleId"], r["locations"][0]["physicalLocation"]["region"]["startLine"],
                  r["locations"][0]["physicalLocation"]["region"].get("startColumn", 1)) for r in results]
        assert found == sarif, (found, sarif)
        codes = {f["code"] for f in report["findings"]}
        for want in ("E101", "E304", "E201", "E205", "W308", "E207", "E405"):
            assert want in codes, (want, codes)
        assert report["summary"]["errors"] + report["summary"]["warnings"] == len(found)

        # A clean directory: an empty result list is still a valid log.
        clean = os.path.join(root, "clean")
        write(clean, "plc1/RESET.PLC", b"EXIT\n")
        write(clean, "plc1/FLOW.PLC", b"END\n")
        write(clean, "userinfo.txt", b"[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n")
        status, out = run(a.checker, ["--format", "sarif", "--tasks", "1", clean])
        assert status == 0, (status, out[:400])
        log = json.loads(out.decode("utf-8"))
        assert not list(validator.iter_errors(log))
        assert log["runs"][0]["results"] == []
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("ok   SARIF report valid against the SARIF 2.1.0 schema; JSON report holds the same findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
