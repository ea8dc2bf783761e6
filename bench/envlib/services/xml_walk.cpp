// One side of the XML benchmark as a process of its own: load the station
// document and walk it as a station program does, through the library's
// exports or through pugixml's API, with the same steps on both sides:
// every element found by name, every attribute value asked for by name and
// copied into a buffer of 256 bytes. Prints what it read (counts and a
// hash of the values), so that the benchmark can check that both sides read
// the same.
//
//   bench_envlib_xml_walk dorlix|pugixml <file>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "dorlix.h"

namespace {

// The document's schema: the attributes asked for on each element.
const char* const kLineAttrs[] = {"id", "name", "kind"};
const char* const kStationAttrs[] = {"id", "ip", "port"};
const char* const kDeviceAttrs[] = {"type", "com", "baud", "timeout"};
const char* const kItemAttrs[] = {"code", "limit"};

struct Tally {
    uint64_t elements = 0, values = 0, missing = 0;
    uint64_t hash = 1469598103934665603ull; // FNV-1a over every value read

    void Value(const char* v) {
        ++values;
        for (; *v; ++v)
            hash = (hash ^ static_cast<unsigned char>(*v)) * 1099511628211ull;
        hash = (hash ^ 0xff) * 1099511628211ull;
    }
};

// The library's exports: FindItem, GetAttr, IntoItem, NextItem, ExitItem.
class DorlixWalk {
  public:
    bool Run(const char* path) {
        if (LoadXML(path) != 1 || FindItem("lines") != 1) return false;
        ++t.elements;
        if (IntoItem() != 1) return true;
        while (Element("line", kLineAttrs)) {
            if (IntoItem() == 1) {
                while (Element("station", kStationAttrs)) {
                    if (IntoItem() == 1) {
                        Station();
                        ExitItem();
                    }
                    if (NextItem() != 1) break;
                }
                ExitItem();
            }
            if (NextItem() != 1) break;
        }
        return true;
    }
    Tally t;

  private:
    template <size_t N> bool Element(const char* name, const char* const (&attrs)[N]) {
        if (FindItem(name) != 1) return false;
        ++t.elements;
        for (const char* a : attrs) {
            if (GetAttr(a, value) == 1)
                t.Value(value);
            else
                ++t.missing;
        }
        return true;
    }
    // Two devices and an item.
    void Station() {
        if (Element("device", kDeviceAttrs) && NextItem() == 1 && Element("device", kDeviceAttrs) &&
            NextItem() == 1)
            Element("item", kItemAttrs);
    }
    char value[256];
};

// pugixml: the same steps on its tree, a value copied as GetAttr copies it.
class PugiWalk {
  public:
    bool Run(const char* path) {
        pugi::xml_document doc;
        if (!doc.load_file(path)) return false;
        pugi::xml_node lines = Find(doc.first_child(), "lines");
        if (!lines) return false;
        ++t.elements;
        for (pugi::xml_node line = lines.first_child(); (line = Element(line, "line", kLineAttrs));
             line = line.next_sibling()) {
            for (pugi::xml_node st = line.first_child(); (st = Element(st, "station", kStationAttrs));
                 st = st.next_sibling())
                Station(st.first_child());
        }
        return true;
    }
    Tally t;

  private:
    static pugi::xml_node Find(pugi::xml_node n, const char* name) {
        while (n && std::strcmp(n.name(), name) != 0)
            n = n.next_sibling();
        return n;
    }
    template <size_t N>
    pugi::xml_node Element(pugi::xml_node n, const char* name, const char* const (&attrs)[N]) {
        n = Find(n, name);
        if (!n) return n;
        ++t.elements;
        for (const char* a : attrs) {
            const pugi::xml_attribute attr = n.attribute(a);
            if (!attr) {
                ++t.missing;
                continue;
            }
            const char* v = attr.value();
            const size_t len = strnlen(v, sizeof value - 1);
            std::memcpy(value, v, len);
            value[len] = '\0';
            t.Value(value);
        }
        return n;
    }
    void Station(pugi::xml_node n) {
        if ((n = Element(n, "device", kDeviceAttrs)) && (n = n.next_sibling()) &&
            (n = Element(n, "device", kDeviceAttrs)) && (n = n.next_sibling()))
            Element(n, "item", kItemAttrs);
    }
    char value[256];
};

void Print(const Tally& t) {
    printf("elements=%llu values=%llu missing=%llu hash=%016llx\n",
           static_cast<unsigned long long>(t.elements), static_cast<unsigned long long>(t.values),
           static_cast<unsigned long long>(t.missing), static_cast<unsigned long long>(t.hash));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: bench_envlib_xml_walk dorlix|pugixml <file>\n");
        return 2;
    }
    const std::string side = argv[1];
    if (side == "dorlix") {
        DorlixWalk w;
        if (!w.Run(argv[2])) return 1;
        Print(w.t);
    } else if (side == "pugixml") {
        PugiWalk w;
        if (!w.Run(argv[2])) return 1;
        Print(w.t);
    } else {
        return 2;
    }
    return 0;
}
