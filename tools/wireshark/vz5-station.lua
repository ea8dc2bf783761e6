-- Wireshark dissectors of the VZ5 station software.
--
--   vz5corlan  the controllers' UDP protocol (port 2017; preference "ports"):
--              "{type:body:checksum}#" frames cut out of the receiver's byte
--              stream as the controller cuts them, the host's commands, every
--              card model's status report and the link frames between
--              controllers.
--   vz5dorlix  the station library's UDP data channel: the framed block
--              ("!@#$" length, sender, payload ")(*&"), found by its marks on
--              any port (or on the ports of a preference), and the standard
--              packet carried in it.
--
-- Wireshark's Lua is 5.2 on Debian bookworm and 5.4 in newer builds; this file
-- runs on both: no bit library or bitwise operators, no integer division, no
-- unpack, and only whole numbers go to "%d" and to integer fields (5.4 refuses
-- a float there). A capture can never make it raise an error: what does not
-- parse is marked malformed with an expert info, and a fault of the dissector
-- itself is caught and shown the same way.

if set_plugin_info then
    set_plugin_info({
        version = "1.0.0",
        description = "VZ5 station: controller protocol (vz5corlan) and library data channel (vz5dorlix)",
    })
end

local INT_MAX = 2147483647
local ENC_GB = ENC_GB18030 or ENC_ASCII -- the library's texts are GB2312

---------------------------------------------------------------------------
-- Small helpers shared by both protocols
---------------------------------------------------------------------------

-- Bit n (0 = lowest) of a non-negative whole number.
local function bit_of(v, n)
    return math.floor(v / 2 ^ n) % 2
end

-- "12,345" for 12345.
local function grouped(n)
    local s = string.format("%d", math.floor(n))
    local sign, digits = s:match("^(-?)(%d+)$")
    local out = digits:reverse():gsub("(%d%d%d)", "%1,"):reverse()
    if out:sub(1, 1) == "," then
        out = out:sub(2)
    end
    return sign .. out
end

-- A whole number written in decimal, as the controller's reports write them
-- (a 32-bit int at most).
local function strict_int(text)
    if not text or not text:match("^%-?%d+$") or #text > 11 then
        return nil
    end
    local v = tonumber(text)
    if v < -INT_MAX - 1 or v > INT_MAX then
        return nil
    end
    return v
end

local function strict_uint(text)
    local v = strict_int(text)
    return v and v >= 0 and v or nil
end

-- Value of a text as the controller reads a number (strtol): blanks, a sign,
-- the digits up to the first other character, held within the int range.
-- The second result tells whether there were digits at all.
local function dec_value(text, lowest)
    local sign, digits = text:match("^[ \t\n\r\f\v]*([+-]?)(%d*)")
    local v = 0
    for i = 1, #digits do
        v = v * 10 + (digits:byte(i) - 48)
        if v > INT_MAX + 1 then
            break
        end
    end
    if sign == "-" then
        v = -v
    end
    if v > INT_MAX then
        v = INT_MAX
    end
    lowest = lowest or -INT_MAX
    if v < lowest then
        v = lowest
    end
    return v, #digits > 0
end

-- Text of the capture as it may be shown: the protocol is ASCII, and every
-- other byte is written as \xNN, so that labels, fields and the Info column
-- stay valid UTF-8 whatever came over the wire.
local function shown(s, max)
    if max and #s > max then
        s = s:sub(1, max) .. "..."
    end
    return (s:gsub("[^ -~]", function(c)
        return string.format("\\x%02x", c:byte())
    end))
end

local function hex_of(s)
    return (s:gsub(".", function(c)
        return string.format("%02x", c:byte())
    end))
end

-- A dissector that runs body and shows a fault of the dissector itself
-- instead of raising it.
local function guarded(proto, expert_fault, body)
    return function(tvb, pinfo, tree)
        local ok, err = pcall(body, tvb, pinfo, tree)
        if not ok then
            local item = tree:add(proto)
            item:add_proto_expert_info(expert_fault, "dissector fault: " .. tostring(err))
            pinfo.cols.info = "[dissector fault]"
        end
        return tvb:len()
    end
end

-- The Info column, marked once when anything in the datagram was malformed.
local function set_info(pinfo, info, malformed)
    if malformed and not info:find("[malformed]", 1, true) then
        info = info .. " [malformed]"
    end
    pinfo.cols.info = info
end

-- Gives a protocol the fields of some tables and the experts of another.
local function register(proto, field_tables, experts)
    local fields, list = {}, {}
    for _, t in ipairs(field_tables) do
        for _, f in pairs(t) do
            fields[#fields + 1] = f
        end
    end
    for _, e in pairs(experts) do
        list[#list + 1] = e
    end
    proto.fields = fields
    proto.experts = list
end

local function add_ports(table_, proto, ports)
    if ports and ports:match("%d") then
        table_:add(ports, proto)
    end
end

local function remove_ports(table_, proto, ports)
    if ports and ports:match("%d") then
        table_:remove(ports, proto)
    end
end

---------------------------------------------------------------------------
-- vz5corlan: the controllers' protocol
---------------------------------------------------------------------------

local corlan = Proto("vz5corlan", "VZ5 controller protocol (Corlan)")

local MAXFRAME = 40960 -- a frame text this long or longer is never taken
local MAXBODY = 1023 -- the controller keeps this much of a command's body
local CARD_INDEXES = 13 -- card indexes 0..13

local CMD_CODE = { NUL = 0, CTL_STEP = 1, CTL_CLRCNT = 2, CTL_OUT = 3, CTL_DG = 4, CTL_LINK = 5 }
local CMD_NAME = { [0] = "NUL", "CTL_STEP", "CTL_CLRCNT", "CTL_OUT", "CTL_DG", "CTL_LINK" }
-- Keys each command needs before the controller acts on it.
local CMD_KEYS = {
    NUL = {},
    CTL_STEP = { "SlotID", "ChIdx", "CTL_STEP" },
    CTL_CLRCNT = { "SlotID", "ChIdx" },
    CTL_OUT = { "SlotID", "ChIdx", "CTL_OUT" },
    CTL_DG = { "SlotID", "ChIdx", "CTL_DG" },
    CTL_LINK = { "CTL_OUT", "ChIdx" },
}

-- The card models and the keys of their reports. bytes: {key, bit group,
-- first channel}; motors, cylinders, encoders, analog, links: channel counts.
local MODELS = {
    {
        type = "Vekt_CPU", id = "cpu", name = "CPU board",
        bytes = { { "IOL8", "in", 0 }, { "IOM8", "in", 8 }, { "OL8", "out", 0 }, { "OM8", "out", 8 } },
    },
    {
        type = "Vekt_IOS", id = "ios", name = "digital I/O card",
        bytes = { { "IOL8", "in", 0 }, { "IOM8", "in", 8 }, { "OL8", "out", 0 }, { "OM8", "out", 8 },
                  { "OH8", "out", 16 } },
    },
    {
        type = "Vekt_STMTR", id = "stmtr", name = "stepper-motor card",
        bytes = { { "IOL8", "io", 0 }, { "IOM8", "io", 8 } }, motors = 8,
        cnt = "Encoder count", ocnt = "Step register",
    },
    {
        type = "Vekt_ASDA", id = "asda", name = "servo-drive card",
        bytes = { { "IOL8", "io", 0 }, { "IOM8", "io", 8 } }, motors = 4,
        cnt = "Position", ocnt = "Pulse register",
    },
    { type = "Vekt_CYMSTR", id = "cymstr", name = "cylinder card", cylinders = 3 },
    { type = "Vekt_ABSENC", id = "absenc", name = "absolute-encoder card", encoders = 4 },
    { type = "Plov_DPHIO", id = "dphio", name = "analog input card", analog = 8 },
    { type = "Vekt_NET", id = "net", name = "network card", links = 256 },
}
local MODEL_BY_TYPE = {}
for _, m in ipairs(MODELS) do
    MODEL_BY_TYPE[m.type] = m
end

local BIT_WORD = { ["in"] = "Input", out = "Output", io = "I/O line" }
local CYL_BITS = { "ALARM", "INP", "AREA", "BUSY", "SVRE", "SetON" }
-- What each status bit of an actuator says, by its value.
local CYL_MEANING = {
    ALARM = { [0] = "no alarm", [1] = "in alarm" },
    INP = { [0] = "in position", [1] = "not in position" },
    AREA = { [0] = "inside its area", [1] = "outside its area" },
    BUSY = { [0] = "moving", [1] = "at rest" },
    SVRE = { [0] = "drive not ready", [1] = "drive ready" },
    SetON = { [0] = "no origin", [1] = "origin set" },
}

local CF = {
    frame = ProtoField.string("vz5corlan.frame", "Frame"),
    type = ProtoField.string("vz5corlan.type", "Type"),
    body = ProtoField.string("vz5corlan.body", "Body"),
    item = ProtoField.string("vz5corlan.item", "Item"),
    item_key = ProtoField.string("vz5corlan.item.key", "Key"),
    item_value = ProtoField.string("vz5corlan.item.value", "Value"),
    checksum = ProtoField.uint16("vz5corlan.checksum", "Checksum", base.DEC),
    checksum_calc = ProtoField.uint16("vz5corlan.checksum.calculated", "Calculated checksum", base.DEC),
    checksum_status = ProtoField.uint8("vz5corlan.checksum.status", "Checksum status", base.DEC,
        { [0] = "Bad", [1] = "Good", [2] = "Unverified" }),
    started_in = ProtoField.framenum("vz5corlan.started_in", "Frame started in"),
    pending = ProtoField.bytes("vz5corlan.pending", "Frame start waiting for its end"),
    skipped = ProtoField.bytes("vz5corlan.skipped", "Skipped bytes"),
    cmd = ProtoField.string("vz5corlan.cmd", "Command"),
    cmd_code = ProtoField.uint8("vz5corlan.cmd.code", "Command code", base.DEC, CMD_NAME),
    slot = ProtoField.int32("vz5corlan.slot", "Card index (SlotID)"),
    ch = ProtoField.int32("vz5corlan.ch", "Channel (ChIdx)"),
    value = ProtoField.int32("vz5corlan.value", "Value"),
    level = ProtoField.uint8("vz5corlan.level", "Output level", base.DEC, { [0] = "off", [1] = "on" }),
    steps = ProtoField.uint32("vz5corlan.steps", "Steps"),
    dir = ProtoField.uint8("vz5corlan.dir", "Direction", base.DEC, { [0] = "forward", [1] = "backward" }),
    mot = ProtoField.string("vz5corlan.mot", "Motor parameter"),
    pos = ProtoField.uint32("vz5corlan.pos", "Position"),
    link_box = ProtoField.string("vz5corlan.link.box", "Box (receiving controller)"),
    link_ch = ProtoField.uint8("vz5corlan.link.ch", "Link byte"),
    link_value = ProtoField.uint8("vz5corlan.link.value", "Link value"),
    card_type = ProtoField.string("vz5corlan.card.type", "Card model"),
    card_typeid = ProtoField.uint32("vz5corlan.card.typeid", "Model number", base.DEC),
    card_slot = ProtoField.int32("vz5corlan.card.slot", "Slot"),
}
-- Per model: "vz5corlan.<id>.<key>" and the named bits of its bytes.
local MF = {}
for _, m in ipairs(MODELS) do
    local f = {}
    local p = "vz5corlan." .. m.id .. "."
    for _, b in ipairs(m.bytes or {}) do
        local key, group, first = b[1], b[2], b[3]
        f[key] = ProtoField.uint8(p .. key:lower(), key .. " (" .. BIT_WORD[group]:lower() .. "s " .. first
            .. "-" .. (first + 7) .. ")", base.DEC)
        for k = 0, 7 do
            local n = first + k
            f[group .. n] = ProtoField.uint8(p .. group .. n, BIT_WORD[group] .. " " .. n, base.DEC,
                { [0] = "off", [1] = "on" }, math.floor(2 ^ k))
        end
    end
    for k = 0, (m.motors or 0) - 1 do
        f["CNT" .. k] = ProtoField.int32(p .. "cnt" .. k, m.cnt .. " " .. k)
        f["OCNT" .. k] = ProtoField.int32(p .. "ocnt" .. k, m.ocnt .. " " .. k)
        f["moving" .. k] = ProtoField.uint8(p .. "moving" .. k, "Motor " .. k .. " moving", base.DEC,
            { [0] = "no", [1] = "yes (count changed since the last report)" })
    end
    for k = 0, (m.cylinders or 0) - 1 do
        for _, key in ipairs(CYL_BITS) do
            f[key .. k] = ProtoField.uint8(p .. key:lower() .. k, key .. k, base.DEC, CYL_MEANING[key])
        end
        f["WORKSTATE" .. k] = ProtoField.uint8(p .. "workstate" .. k, "Status byte " .. k, base.HEX_DEC)
        f["state" .. k] = ProtoField.string(p .. "state" .. k, "Actuator " .. k)
    end
    for k = 0, (m.encoders or 0) - 1 do
        f["CNT" .. k] = ProtoField.uint32(p .. "cnt" .. k, "Encoder " .. k .. " position")
    end
    for k = 0, (m.analog or 0) - 1 do
        f["CNT" .. k] = ProtoField.uint16(p .. "cnt" .. k, "Raw reading " .. k, base.HEX)
        f["A" .. k] = ProtoField.double(p .. "a" .. k, "Voltage " .. k)
    end
    if m.links then
        f.links = ProtoField.string(p .. "links", "Link bytes not 0")
    end
    for k = 0, (m.links or 0) - 1 do
        f["D" .. k] = ProtoField.uint8(p .. "d" .. k, "Link byte " .. k)
    end
    MF[m.type] = f
end

local CE = {
    malformed = ProtoExpert.new("vz5corlan.malformed", "Malformed", expert.group.MALFORMED, expert.severity.ERROR),
    checksum = ProtoExpert.new("vz5corlan.checksum.bad", "Bad checksum", expert.group.CHECKSUM,
        expert.severity.WARN),
    ignored = ProtoExpert.new("vz5corlan.ignored", "The controller ignores this", expert.group.PROTOCOL,
        expert.severity.WARN),
    adjusted = ProtoExpert.new("vz5corlan.adjusted", "The controller adjusts this value", expert.group.PROTOCOL,
        expert.severity.NOTE),
    split = ProtoExpert.new("vz5corlan.split", "Frame split over datagrams", expert.group.REASSEMBLE,
        expert.severity.CHAT),
    report = ProtoExpert.new("vz5corlan.report.problem", "Report problem", expert.group.PROTOCOL,
        expert.severity.WARN),
    fault = ProtoExpert.new("vz5corlan.fault", "Dissector fault", expert.group.MALFORMED, expert.severity.ERROR),
}

do
    local tables = { CF }
    for _, m in ipairs(MODELS) do
        tables[#tables + 1] = MF[m.type]
    end
    register(corlan, tables, CE)
end

corlan.prefs.ports = Pref.range("Controller UDP ports", "2017",
    "UDP ports of controllers: the host protocol and the link frames between controllers", 65535)

-- Stream state, rebuilt on every new dissection of a capture. The controller
-- keeps one byte stream for all senders, so a stream is keyed by the receiver.
local streams, seen, last_count = {}, {}, {}

function corlan.init()
    streams, seen, last_count = {}, {}, {}
end

-- Cuts frames out of a receiver's stream as the controller's receive task does
-- after the bytes of one datagram have been appended: text before "{" or "#" is
-- skipped; "#" also starts a frame (without entering it); a frame ends at the
-- next "#"; a "{" inside it starts it anew; a NUL byte ends the search there;
-- an unfinished frame waits for later datagrams. Returns the pieces found
-- ({kind, s, e, text_s}, 1-based inclusive positions in data), the position
-- where the unfinished frame starts (or nil) and whether the stream is
-- dropping the rest of an over-long frame.
local function cut_stream(data, skipping)
    local pieces = {}
    local n = #data
    local pos = 1
    local pending = nil
    local function piece(kind, s, e, text_s)
        pieces[#pieces + 1] = { kind = kind, s = s, e = e, text_s = text_s }
    end
    while pos <= n do
        if skipping then
            local stop = data:find("[#{\0]", pos)
            if not stop then
                piece("dropped", pos, n)
                pos = n + 1
            else
                skipping = false
                if data:sub(stop, stop) == "{" then
                    if stop > pos then
                        piece("dropped", pos, stop - 1)
                    end
                    pos = stop
                else
                    piece("dropped", pos, stop)
                    pos = stop + 1
                end
            end
        else
            local start = data:find("[{#\0]", pos)
            if not start then
                piece("garbage", pos, n)
                pos = n + 1
            else
                if start > pos then
                    piece("garbage", pos, start - 1)
                end
                local c = data:sub(start, start)
                if c == "\0" then
                    piece("nul", start, start)
                    pos = start + 1
                else
                    local text_s = c == "{" and start or start + 1
                    local stop = data:find("[#{\0]", start + 1)
                    while stop and data:sub(stop, stop) == "{" do
                        piece("cut", start, stop - 1)
                        start, text_s = stop, stop
                        stop = data:find("[#{\0]", start + 1)
                    end
                    if not stop then
                        if n - text_s + 1 >= MAXFRAME then
                            piece("toolong", start, n)
                            skipping = true
                        else
                            pending = start
                        end
                        pos = n + 1
                    else
                        local len = stop - text_s
                        if data:sub(stop, stop) == "\0" then
                            piece("broken", start, stop)
                        elseif len == 0 then
                            piece("empty", start, stop)
                        elseif len >= MAXFRAME then
                            piece("toolong", start, stop)
                        else
                            piece("frame", start, stop, text_s)
                        end
                        pos = stop + 1
                    end
                end
            end
        end
    end
    return pieces, pending, skipping
end

local BLANK = { [32] = true, [9] = true, [10] = true, [13] = true }

local function trimmed(s, a, b)
    while a <= b and BLANK[s:byte(a)] do
        a = a + 1
    end
    while b >= a and BLANK[s:byte(b)] do
        b = b - 1
    end
    return a, b
end

-- The ";"-ended items of a body as the controller's key lookup sees them: the
-- key is the text before the first "=", the value the text up to the next "=",
-- both without surrounding blanks. Positions are 1-based within the body.
local function body_items(body)
    local items = {}
    local p = 1
    while p <= #body do
        local semi = body:find(";", p, true)
        local e = semi and semi - 1 or #body
        local it = { s = p, e = e, stop = semi or e }
        local eq = body:find("=", p, true)
        if eq and eq > e then
            eq = nil
        end
        local ks, ke = trimmed(body, p, eq and eq - 1 or e)
        it.key = body:sub(ks, ke)
        if eq then
            local eq2 = body:find("=", eq + 1, true)
            if eq2 and eq2 > e then
                eq2 = nil
            end
            it.vs, it.ve = trimmed(body, eq + 1, eq2 and eq2 - 1 or e)
            it.value = body:sub(it.vs, it.ve)
        else
            it.vs, it.ve, it.value = e + 1, e, ""
        end
        items[#items + 1] = it
        if not semi then
            break
        end
        p = semi + 1
    end
    return items
end

-- First item whose key equals key without regard to case.
local function find_key(items, key)
    local k = key:lower()
    for _, it in ipairs(items) do
        if it.key:lower() == k then
            return it
        end
    end
    return nil
end

-- Negated 16-bit byte sum of the body; the sender counts at most 32767 bytes.
local function body_checksum(body)
    local sum = 0
    for i = 1, math.min(#body, 32767) do
        sum = sum + body:byte(i)
    end
    return (65536 - sum % 65536) % 65536
end

-- The fields of a frame text ("{" type ":" body ":" checksum "}"), positions
-- 1-based within the text. The controller takes field 1 at ":" as the body;
-- the sender's checksum follows the last ":".
local function parse_frame(text)
    local f = { open = text:sub(1, 1) == "{" }
    local s = f.open and 2 or 1
    local c1 = text:find(":", s, true)
    if not c1 then
        return f
    end
    f.type_s, f.type_e = s, c1 - 1
    f.type = text:sub(s, c1 - 1)
    local c2 = text:find(":", c1 + 1, true)
    f.body_s = c1 + 1
    f.body_e = c2 and c2 - 1 or #text
    f.body = text:sub(f.body_s, f.body_e)
    if c2 then
        local last = c2
        while true do
            local nxt = text:find(":", last + 1, true)
            if not nxt then
                break
            end
            last = nxt
        end
        f.extra_colon = last ~= c2
        f.signed_body = text:sub(c1 + 1, last - 1)
        f.closed = text:sub(-1) == "}"
        f.sum_s = last + 1
        f.sum_e = f.closed and #text - 1 or #text
        f.sum_text = text:sub(f.sum_s, f.sum_e)
    end
    return f
end

-- A view of one frame in a tvb: ranges by position within the frame text.
local function frame_view(tvb, text_off, frame_off, frame_len)
    local v = {}
    -- Range of text positions a..b; an empty span falls back to fallback or the whole frame.
    function v.span(a, b, fallback)
        if not a or b < a then
            return fallback or tvb(frame_off, frame_len)
        end
        return tvb(text_off + a - 1, b - a + 1)
    end
    return v
end

local function label_of(it)
    if it.value == "" and not it.key:find("=") then
        return shown(it.key)
    end
    return shown(it.key .. " = " .. it.value)
end

local function show_items(tree, view, body_s, items)
    for _, it in ipairs(items) do
        local r = view.span(body_s + it.s - 1, body_s + it.stop - 1)
        local ti = tree:add(CF.item, r, shown(it.key .. "=" .. it.value))
        ti:set_text(label_of(it))
        ti:add(CF.item_key, r, shown(it.key))
        ti:add(CF.item_value, view.span(body_s + it.vs - 1, body_s + it.ve - 1, r), shown(it.value))
    end
end

-- What a command asks and what the controller makes of it; returns the Info text.
local function show_command(tree, view, body_s, items, cmd_item, pinfo)
    local vr = function(it)
        return view.span(body_s + it.vs - 1, body_s + it.ve - 1, view.span(body_s + it.s - 1, body_s + it.stop - 1))
    end
    local word = cmd_item.value:upper()
    local code = CMD_CODE[word]
    local ct = tree:add(CF.cmd, vr(cmd_item), shown(cmd_item.value))
    if not code then
        ct:add_proto_expert_info(CE.ignored, "unknown command word: the controller drops the frame")
        return "unknown command " .. shown(cmd_item.value, 40) .. " [dropped]"
    end
    ct:add(CF.cmd_code, vr(cmd_item), code)
    local got, missing = {}, nil
    for _, key in ipairs(CMD_KEYS[word]) do
        got[key] = find_key(items, key)
        if not got[key] and not missing then
            missing = key
        end
    end
    if missing then
        ct:add_proto_expert_info(CE.ignored, "no " .. missing .. ": the controller does nothing")
        return word .. " [ignored: no " .. missing .. "]"
    end
    if word == "NUL" then
        return "NUL (no operation)"
    end
    local function num(key, lowest)
        local it = got[key]
        local v, digits = dec_value(it.value, lowest)
        if not digits then
            tree:add_tvb_expert_info(CE.adjusted, vr(it), key .. " '" .. shown(it.value, 40) .. "' is no number: taken as 0")
        end
        return v, it
    end

    if word == "CTL_LINK" then
        local value, vit = num("CTL_OUT", -INT_MAX - 1)
        local ch, cit = num("ChIdx", -INT_MAX - 1)
        local box = string.format("%s:%d", tostring(pinfo.dst), pinfo.dst_port)
        tree:add(CF.link_box, view.span(body_s, body_s - 1), box):set_generated()
        tree:add(CF.value, vr(vit), value)
        if ch < 0 then
            tree:add(CF.ch, vr(cit), ch)
            tree:add_tvb_expert_info(CE.ignored, vr(cit), "negative link channel: the controller ignores it")
            return string.format("CTL_LINK to %s D%d [ignored: negative link byte]", box, ch)
        end
        local stored_ch = math.min(ch, 255)
        local stored = value % 256
        tree:add(CF.link_ch, vr(cit), stored_ch)
        if stored_ch ~= ch then
            tree:add_tvb_expert_info(CE.adjusted, vr(cit), "link channel above 255: stored in link byte 255")
        end
        tree:add(CF.link_value, vr(vit), stored)
        if stored ~= value then
            tree:add_tvb_expert_info(CE.adjusted, vr(vit), "the link byte keeps the low 8 bits: " .. stored)
        end
        return string.format("CTL_LINK to %s D%d := %d", box, stored_ch, stored)
    end

    local slot, sit = num("SlotID")
    local ch, cit = num("ChIdx")
    tree:add(CF.slot, vr(sit), slot)
    tree:add(CF.ch, vr(cit), ch)
    local note = ""
    if slot < 0 or slot > CARD_INDEXES then
        tree:add_tvb_expert_info(CE.ignored, vr(sit), "card index outside 0..13: the controller refuses it")
        note = " [ignored: no card index " .. slot .. "]"
    elseif ch < 0 then
        tree:add_tvb_expert_info(CE.ignored, vr(cit), "negative channel: no card takes it")
        note = " [ignored: negative channel]"
    end

    if word == "CTL_OUT" then
        local value, vit = num("CTL_OUT")
        tree:add(CF.value, vr(vit), value)
        local level = value > 0 and 1 or 0
        tree:add(CF.level, vr(vit), level):set_generated()
        if value ~= level then
            tree:add_tvb_expert_info(CE.adjusted, vr(vit), "the output is set when the value is positive: level "
                .. level)
        end
        return string.format("CTL_OUT slot %d ch %d := %d%s", slot, ch, level, note)
    elseif word == "CTL_STEP" then
        local value, vit = num("CTL_STEP")
        tree:add(CF.value, vr(vit), value)
        local dir = value > 0 and 0 or 1
        local steps = math.abs(value)
        tree:add(CF.steps, vr(vit), steps):set_generated()
        tree:add(CF.dir, vr(vit), dir):set_generated()
        tree:add(CF.mot, vr(vit), string.format("%d&200&%d&0&0&0&0&0&0&0&0", steps, dir)):set_generated()
        if ch > 7 and note == "" then
            tree:add_tvb_expert_info(CE.ignored, vr(cit), "no motor channel above 7 (stepper 0-7, servo 0-3)")
            note = " [ignored: no motor channel]"
        end
        return string.format("CTL_STEP slot %d ch %d steps %d %s%s", slot, ch, steps,
            dir == 0 and "forward" or "backward", note)
    elseif word == "CTL_CLRCNT" then
        if ch > 7 and note == "" then
            tree:add_tvb_expert_info(CE.ignored, vr(cit), "no counter above channel 7 (stepper 0-7, servo 0-3)")
            note = " [ignored: no counter]"
        end
        return string.format("CTL_CLRCNT slot %d ch %d%s", slot, ch, note)
    else -- CTL_DG
        local value, vit = num("CTL_DG")
        tree:add(CF.value, vr(vit), value)
        local pos = math.abs(value)
        tree:add(CF.pos, vr(vit), pos):set_generated()
        if value < 0 then
            tree:add_tvb_expert_info(CE.adjusted, vr(vit), "the position is the absolute value: " .. pos)
        end
        if ch > 3 and note == "" then
            tree:add_tvb_expert_info(CE.ignored, vr(cit), "no actuator above channel 3 (cylinder 0-2, servo 0-3)")
            note = " [ignored: no actuator channel]"
        elseif pos > 63 and note == "" then
            tree:add_tvb_expert_info(CE.ignored, vr(vit), "no stored position above 63 (cylinder 0-15, servo 0-63)")
            note = " [ignored: no such position]"
        elseif pos > 15 then
            tree:add_tvb_expert_info(CE.adjusted, vr(vit), "a cylinder card takes positions 0-15 only")
        end
        return string.format("CTL_DG slot %d ch %d -> position %d%s", slot, ch, pos, note)
    end
end

-- Text of a cylinder's status byte.
local function cylinder_state(s)
    if bit_of(s, 7) == 1 then
        return "alarm"
    end
    if bit_of(s, 0) == 1 or bit_of(s, 4) == 0 then
        return "moving"
    end
    if bit_of(s, 6) == 0 then
        return "in-position"
    end
    return "no-position"
end

local function on_list(bits)
    if #bits == 0 then
        return "none"
    end
    return table.concat(bits, ",")
end

-- One status report; returns the Info text and whether it was malformed.
local function show_report(tree, view, body_s, items, pinfo, motion, fidx)
    local problems = 0
    local card
    local function vr(it)
        return view.span(body_s + it.vs - 1, body_s + it.ve - 1, view.span(body_s + it.s - 1, body_s + it.stop - 1))
    end
    local bad_values = false
    -- A missing key or an unknown model: a problem of the card as a whole.
    local function problem(range, text)
        problems = problems + 1
        if range then
            tree:add_tvb_expert_info(CE.report, range, text)
        else
            card:add_proto_expert_info(CE.report, text)
        end
    end
    -- A value that is no number or out of its range: malformed.
    local function bad(range, text)
        problems = problems + 1
        bad_values = true
        tree:add_tvb_expert_info(CE.malformed, range, text)
    end
    local type_it = find_key(items, "Type")
    local tname = type_it and type_it.value or ""
    local model = MODEL_BY_TYPE[tname]
    card = tree:add(CF.card_type, type_it and vr(type_it) or view.span(body_s, body_s - 1), shown(tname))
    if not type_it then
        problem(view.span(body_s, body_s - 1), "report without Type")
    end
    local function number(key, parse)
        local it = find_key(items, key)
        if not it then
            problem(nil, "missing " .. key)
            return nil
        end
        local v = (parse or strict_int)(it.value)
        if not v then
            bad(vr(it), "bad " .. key .. "=" .. shown(it.value, 40))
            return nil, it
        end
        return v, it
    end
    local typeid, tit = number("TypeID", strict_uint)
    if typeid then
        card:add(CF.card_typeid, vr(tit), typeid)
    end
    local slot, sit = number("SlotID")
    if slot then
        card:add(CF.card_slot, vr(sit), slot)
    end
    local slot_text = slot and string.format("%d", slot) or "?"
    card:set_text(string.format("Card %s (%s), slot %s", shown(tname, 40), model and model.name or "unknown model",
        slot_text))
    local info = { "report " .. (tname ~= "" and shown(tname, 40) or "?") .. " slot " .. slot_text }
    if not model then
        if type_it then
            problem(vr(type_it), "unknown card model " .. shown(tname, 40))
        end
        info[#info + 1] = "(unknown card model)"
        return table.concat(info, " "), problems, bad_values
    end
    local f = MF[tname]

    -- Bytes and their named bits.
    local on = {}
    for _, b in ipairs(model.bytes or {}) do
        local key, group, first = b[1], b[2], b[3]
        local v, it = number(key)
        if v and (v < 0 or v > 255) then
            bad(vr(it), key .. "=" .. v .. " is no byte")
            v = nil
        end
        if v then
            local bt = card:add(f[key], vr(it), v)
            on[group] = on[group] or {}
            for k = 0, 7 do
                bt:add(f[group .. (first + k)], vr(it), v)
                if bit_of(v, k) == 1 then
                    table.insert(on[group], first + k)
                end
            end
        end
    end
    if model.bytes then
        local groups = model.id == "stmtr" or model.id == "asda"
        if groups then
            if on.io and #on.io > 0 then
                info[#info + 1] = "io on: " .. on_list(on.io)
            end
        else
            info[#info + 1] = "inputs on: " .. on_list(on["in"] or {}) .. " outputs on: " .. on_list(on.out or {})
        end
    end

    -- Motor counters; a count that changed since the last report of the card to
    -- the same host means the motor moves.
    local moving_list = {}
    for k = 0, (model.motors or 0) - 1 do
        local cnt, cit = number("CNT" .. k)
        local ocnt, oit = number("OCNT" .. k)
        if cnt then
            card:add(f["CNT" .. k], vr(cit), cnt)
        end
        if ocnt then
            card:add(f["OCNT" .. k], vr(oit), ocnt)
        end
        if cnt then
            local mkey = fidx .. ":" .. k
            if motion[mkey] == nil then
                local skey = string.format("%s:%d>%s:%d/%s/%d", tostring(pinfo.src), pinfo.src_port,
                    tostring(pinfo.dst), pinfo.dst_port, slot_text, k)
                local last = last_count[skey]
                motion[mkey] = last ~= nil and last ~= cnt
                last_count[skey] = cnt
            end
            card:add(f["moving" .. k], vr(cit), motion[mkey] and 1 or 0):set_generated()
            if cnt ~= 0 or (ocnt and ocnt ~= 0) or motion[mkey] then
                moving_list[#moving_list + 1] = string.format("ch%d cnt %d%s", k, cnt,
                    motion[mkey] and " moving" or "")
            end
        end
    end
    if model.motors then
        info[#info + 1] = #moving_list > 0 and table.concat(moving_list, ", ") or "all counts 0"
    end

    -- Cylinders.
    local cyl = {}
    for k = 0, (model.cylinders or 0) - 1 do
        for _, key in ipairs(CYL_BITS) do
            local v, it = number(key .. k)
            if v then
                card:add(f[key .. k], vr(it), v)
            end
        end
        local s, it = number("WORKSTATE" .. k)
        if s and (s < 0 or s > 255) then
            bad(vr(it), "WORKSTATE" .. k .. "=" .. s .. " is no byte")
            s = nil
        end
        if s then
            card:add(f["WORKSTATE" .. k], vr(it), s)
            card:add(f["state" .. k], vr(it), cylinder_state(s)):set_generated()
            cyl[#cyl + 1] = string.format("dg%d %s", k, cylinder_state(s))
        else
            cyl[#cyl + 1] = string.format("dg%d ?", k)
        end
    end
    if model.cylinders then
        info[#info + 1] = table.concat(cyl, ", ")
    end

    -- Encoders.
    local enc = {}
    for k = 0, (model.encoders or 0) - 1 do
        local v, it = number("CNT" .. k)
        if v and v < 0 then
            bad(vr(it), "negative encoder reading")
            v = nil
        end
        if v then
            card:add(f["CNT" .. k], vr(it), v)
        end
        enc[#enc + 1] = v and string.format("%d", v) or "?"
    end
    if model.encoders then
        info[#info + 1] = "pos " .. table.concat(enc, " ")
    end

    -- Analog channels: raw reading as four hex digits, voltage with three decimals.
    local volts = {}
    for k = 0, (model.analog or 0) - 1 do
        local raw, rit = number("CNT" .. k, function(t)
            return t:match("^%x%x%x%x$") and tonumber(t, 16) or nil
        end)
        if raw then
            card:add(f["CNT" .. k], vr(rit), raw)
        end
        local a, ait = number("A" .. k, function(t)
            return t:match("^%-?%d+%.?%d*$") and tonumber(t) or nil
        end)
        if a then
            card:add(f["A" .. k], vr(ait), a)
        end
        volts[#volts + 1] = a and ait.value or "?"
    end
    if model.analog then
        info[#info + 1] = "volts " .. table.concat(volts, " ")
    end

    -- Link bytes.
    if model.links then
        local values, set = {}, {}
        for k = 0, model.links - 1 do
            local v, it = number("D" .. k)
            if v and (v < 0 or v > 255) then
                bad(vr(it), "D" .. k .. "=" .. v .. " is no byte")
                v = nil
            end
            values[k] = { v, it }
            if v and v ~= 0 then
                set[#set + 1] = string.format("D%d=%d", k, v)
            end
        end
        local summary = #set > 0 and table.concat(set, " ") or "all 0"
        local lt = card:add(f.links, view.span(body_s, body_s - 1), summary)
        lt:set_text("Link bytes D0-D" .. (model.links - 1) .. ": " .. summary)
        for k = 0, model.links - 1 do
            if values[k][1] then
                lt:add(f["D" .. k], vr(values[k][2]), values[k][1])
            end
        end
        info[#info + 1] = "links " .. summary
    end
    return table.concat(info, " "), problems, bad_values
end

-- One frame text; returns the Info text and whether it is malformed.
local function show_frame(parent, tvb, frame_off, frame_len, text_off, text, pinfo, motion, fidx)
    local view = frame_view(tvb, text_off, frame_off, frame_len)
    local ft = parent:add(CF.frame, tvb(frame_off, frame_len), shown(text))
    local fr = parse_frame(text)
    if not fr.type then
        ft:set_text("Frame without ':' fields")
        ft:add_proto_expert_info(CE.malformed, "no ':' fields: the controller drops the frame")
        return "frame without ':' fields", true
    end
    local malformed = false
    if not fr.open then
        ft:add_proto_expert_info(CE.malformed, "frame started by '#' instead of '{'")
        malformed = true
    end
    local ftype = shown(fr.type, 40)
    ft:add(CF.type, view.span(fr.type_s, fr.type_e), shown(fr.type))

    -- Checksum over what the sender meant as the body.
    local bad_sum = false
    if not fr.sum_text then
        ft:add_proto_expert_info(CE.malformed, "no checksum field (no second ':')")
        malformed = true
    else
        local sum = fr.sum_text:match("^%d+$") and #fr.sum_text <= 5 and tonumber(fr.sum_text) or nil
        if not sum or sum > 65535 or not fr.closed then
            ft:add_tvb_expert_info(CE.malformed, view.span(fr.sum_s, fr.sum_e),
                not fr.closed and "frame does not end with '}'" or "checksum is no number 0..65535")
            malformed = true
        end
        local calc = body_checksum(fr.signed_body)
        if sum and sum <= 65535 then
            local ci = ft:add(CF.checksum, view.span(fr.sum_s, fr.sum_e), sum)
            local good = sum == calc
            ci:append_text(good and " [correct]" or string.format(" [incorrect, should be %d]", calc))
            ci:add(CF.checksum_calc, view.span(fr.sum_s, fr.sum_e), calc):set_generated()
            ci:add(CF.checksum_status, view.span(fr.sum_s, fr.sum_e), good and 1 or 0):set_generated()
            if not good then
                ci:add_proto_expert_info(CE.checksum, string.format(
                    "bad checksum: %d written, the body gives %d (the controller does not check it)", sum, calc))
                bad_sum = true
            end
        end
        if fr.extra_colon then
            ft:add_tvb_expert_info(CE.malformed, view.span(fr.body_e + 1, fr.sum_s - 2),
                "':' inside the body: the controller takes the body only up to it")
            malformed = true
        end
    end

    local bt = ft:add(CF.body, view.span(fr.body_s, fr.body_e), shown(fr.body))
    local items = body_items(fr.body)
    show_items(bt, view, fr.body_s, items)

    local info
    local cmd_item = find_key(items, "CMD")
    if cmd_item then
        local cmd_items = items
        if #fr.body > MAXBODY then
            cmd_items = body_items(fr.body:sub(1, MAXBODY))
            cmd_item = find_key(cmd_items, "CMD")
            ft:add_tvb_expert_info(CE.ignored, view.span(fr.body_s + MAXBODY, fr.body_e),
                "the controller keeps only the first 1023 characters of a body")
        end
        if cmd_item then
            ft:set_text("Command " .. shown(cmd_item.value, 40) .. " (" .. ftype .. ")")
            info = show_command(ft, view, fr.body_s, cmd_items, cmd_item, pinfo)
        else
            info = "command cut off [ignored]"
        end
    elseif fr.type == "CMD_HARD" or find_key(items, "Type") then
        local problems, bad_values
        info, problems, bad_values = show_report(ft, view, fr.body_s, items, pinfo, motion, fidx)
        ft:set_text("Status report (" .. ftype .. ")")
        if problems > 0 then
            info = info .. " [report problems]"
        end
        malformed = malformed or bad_values
    else
        ft:set_text("Frame " .. ftype .. " without CMD")
        ft:add_proto_expert_info(CE.ignored, "no CMD key: the controller drops the frame")
        info = "frame " .. ftype .. " without CMD [dropped]"
    end
    if bad_sum then
        info = info .. " [bad checksum]"
    end
    return info, malformed
end

local PIECE_INFO = {
    garbage = "garbage %d B skipped",
    nul = "NUL byte",
    cut = "frame cut short (%d B)",
    broken = "frame broken by a NUL byte (%d B)",
    empty = "empty frame",
    toolong = "over-long frame dropped (%d B)",
    dropped = "rest of an over-long frame dropped (%d B)",
}

local PIECE_TEXT = {
    garbage = "bytes outside a frame, skipped by the controller",
    nul = "NUL byte: ends the search for a frame",
    cut = "frame cut short: a '{' started a new frame before its '#'",
    broken = "frame broken off by a NUL byte: dropped",
    empty = "empty frame: skipped",
    toolong = "frame of 40960 bytes or more: dropped",
    dropped = "rest of an over-long frame: dropped",
}

local function dissect_corlan(tvb, pinfo, tree)
    pinfo.cols.protocol = "VZ5CORLAN"
    local root = tree:add(corlan, tvb())
    local raw = tvb:raw()
    local rec = seen[pinfo.number]
    if not rec then
        local key = string.format("%s:%d", tostring(pinfo.dst), pinfo.dst_port)
        local st = streams[key] or { held = "", first = nil, skipping = false }
        streams[key] = st
        local data = st.held .. raw
        local pieces, pend, skipping = cut_stream(data, st.skipping)
        rec = { held = #st.held, first = st.first, pieces = pieces, pend = pend, motion = {} }
        if rec.held > 0 then
            rec.data = data
        end
        if pend then
            st.first = (pend <= rec.held) and st.first or pinfo.number
            st.held = data:sub(pend)
        else
            st.held, st.first = "", nil
        end
        st.skipping = skipping
        seen[pinfo.number] = rec
    end
    local data = rec.data or raw
    local held = rec.held
    local infos = {}
    local malformed = false

    for i, pc in ipairs(rec.pieces) do
        if pc.kind == "frame" then
            local text = data:sub(pc.text_s, pc.e - 1)
            local info, bad
            if pc.s > held then
                info, bad = show_frame(root, tvb, pc.s - 1 - held, pc.e - pc.s + 1, pc.text_s - 1 - held, text, pinfo,
                    rec.motion, i)
            else
                -- Started in an earlier datagram: shown from the joined bytes.
                local joined = ByteArray.new(hex_of(data:sub(pc.s, pc.e))):tvb("Reassembled frame")
                local ti = root:add(CF.started_in, tvb(0, pc.e - held), rec.first)
                ti:set_text(string.format("End of a frame started in frame %d", rec.first))
                ti:add_proto_expert_info(CE.split, string.format(
                    "frame split over datagrams: started in frame %d, reassembled here", rec.first))
                info, bad = show_frame(root, joined, 0, pc.e - pc.s + 1, pc.text_s - pc.s, text, pinfo, rec.motion, i)
                info = info .. string.format(" [reassembled, started in frame %d]", rec.first)
            end
            infos[#infos + 1] = info
            malformed = malformed or bad
        else
            local a = math.max(pc.s, held + 1)
            local item
            if pc.e >= a then
                item = root:add(CF.skipped, tvb(a - 1 - held, pc.e - a + 1))
            else
                item = root:add(CF.skipped)
            end
            local text = PIECE_TEXT[pc.kind]
            local blank = pc.kind == "garbage" and not data:sub(pc.s, pc.e):find("[^ \t\r\n]")
            if blank then
                item:set_text(string.format("%d blank bytes between frames", pc.e - pc.s + 1))
            else
                item:set_text(string.format("%s (%d bytes)", text, pc.e - pc.s + 1))
                item:add_proto_expert_info(CE.malformed, text)
                malformed = true
                infos[#infos + 1] = string.format(PIECE_INFO[pc.kind], pc.e - pc.s + 1)
            end
        end
    end
    if rec.pend then
        local a = math.max(rec.pend, held + 1)
        local item = root:add(CF.pending, tvb(a - 1 - held, #data - a + 1))
        item:add_proto_expert_info(CE.split, "frame without its '#' yet: the controller waits for the next datagram")
        infos[#infos + 1] = string.format("frame start held for the next datagram (%d B)", #data - rec.pend + 1)
    end
    if #raw == 0 then
        root:add_proto_expert_info(CE.malformed, "empty datagram")
        infos[#infos + 1] = "empty datagram"
        malformed = true
    end
    set_info(pinfo, table.concat(infos, " | "), malformed)
end

corlan.dissector = guarded(corlan, CE.fault, dissect_corlan)

---------------------------------------------------------------------------
-- vz5dorlix: the library's framed blocks and standard packets
---------------------------------------------------------------------------

local dorlix = Proto("vz5dorlix", "VZ5 station library data channel (Dorlix)")

local HEAD, TAIL = "!@#$", ")(*&"
local KIND = {
    [1] = { name = "results", size = 13 },
    [2] = { name = "results (long form)", size = 103 },
    [3] = { name = "results (framed form)", size = 211 },
    [4] = { name = "process data", size = 10028, limit = 25 },
    [40] = { name = "information texts", size = 52, limit = 2884 },
    [80] = { name = "standard limits", size = 10, limit = 14997 },
    [99] = { name = "test items", size = 2, limit = 3995 },
    [100] = { name = "test items with judgement", size = 5, limit = 3995 },
}
local KIND_NAME = {}
for k, v in pairs(KIND) do
    KIND_NAME[k] = v.name
end

local DF = {
    head = ProtoField.string("vz5dorlix.head", "Head marker"),
    length = ProtoField.int32("vz5dorlix.length", "Payload length"),
    sender_ip = ProtoField.string("vz5dorlix.sender_ip", "Sender address"),
    sender_port = ProtoField.int32("vz5dorlix.sender_port", "Sender port"),
    payload = ProtoField.bytes("vz5dorlix.payload", "Payload"),
    tail = ProtoField.string("vz5dorlix.tail", "Tail marker"),
    extra = ProtoField.bytes("vz5dorlix.extra", "Bytes outside the block"),
    plain = ProtoField.bytes("vz5dorlix.plain", "Plain block"),
    packet = ProtoField.bytes("vz5dorlix.packet", "Standard packet"),
    sync = ProtoField.uint16("vz5dorlix.packet.sync", "Sync", base.HEX),
    flag2 = ProtoField.uint8("vz5dorlix.packet.flag2", "Flag at 2"),
    flag3 = ProtoField.uint8("vz5dorlix.packet.flag3", "Flag at 3"),
    flag4 = ProtoField.uint8("vz5dorlix.packet.flag4", "Flag at 4"),
    byte5 = ProtoField.uint8("vz5dorlix.packet.byte5", "Byte at 5"),
    field6 = ProtoField.uint16("vz5dorlix.packet.field6", "Field at 6"),
    plen = ProtoField.uint32("vz5dorlix.packet.length", "Total length"),
    count = ProtoField.uint16("vz5dorlix.packet.count", "Record count"),
    kind = ProtoField.uint8("vz5dorlix.packet.kind", "Kind", base.DEC, KIND_NAME),
    field15 = ProtoField.uint32("vz5dorlix.packet.field15", "Field at 15"),
    field19 = ProtoField.uint16("vz5dorlix.packet.field19", "Field at 19"),
    record = ProtoField.uint32("vz5dorlix.record", "Record"),
    res_type = ProtoField.uint8("vz5dorlix.result.type", "Result type (old format)", base.DEC,
        { [1] = "short", [2] = "long" }),
    res_start = ProtoField.uint16("vz5dorlix.result.start", "Start mark", base.HEX),
    res_form = ProtoField.int32("vz5dorlix.result.form", "Form", base.DEC, { [1] = "short", [2] = "long" }),
    res_id = ProtoField.uint16("vz5dorlix.result.id", "Result identifier"),
    res_text = ProtoField.string("vz5dorlix.result.text", "Text"),
    res_judge = ProtoField.uint8("vz5dorlix.result.judge", "Judgement", base.DEC_HEX),
    res_end = ProtoField.uint16("vz5dorlix.result.end", "End mark", base.HEX),
    res_class = ProtoField.uint8("vz5dorlix.result.class", "Result class"),
    pro_id = ProtoField.uint32("vz5dorlix.pro.id", "Curve identifier"),
    pro_points = ProtoField.int32("vz5dorlix.pro.points", "Points"),
    pro_point = ProtoField.string("vz5dorlix.pro.point", "Point"),
    pro_name = ProtoField.string("vz5dorlix.pro.name", "Name"),
    info_id = ProtoField.uint16("vz5dorlix.info.id", "Information identifier"),
    info_text = ProtoField.string("vz5dorlix.info.text", "Text"),
    std_id = ProtoField.uint16("vz5dorlix.std.id", "Limit identifier"),
    std_first = ProtoField.float("vz5dorlix.std.first", "First limit"),
    std_second = ProtoField.float("vz5dorlix.std.second", "Second limit"),
    item_id = ProtoField.uint16("vz5dorlix.item.id", "Item identifier"),
    item_check = ProtoField.int16("vz5dorlix.item.check", "Check number"),
    item_judge = ProtoField.uint8("vz5dorlix.item.judge", "Judgement", base.DEC_HEX),
}

local DE = {
    malformed = ProtoExpert.new("vz5dorlix.malformed", "Malformed", expert.group.MALFORMED, expert.severity.ERROR),
    refused = ProtoExpert.new("vz5dorlix.refused", "The receiver refuses this block", expert.group.PROTOCOL,
        expert.severity.WARN),
    packet = ProtoExpert.new("vz5dorlix.packet.problem", "Packet problem", expert.group.PROTOCOL,
        expert.severity.WARN),
    fault = ProtoExpert.new("vz5dorlix.fault", "Dissector fault", expert.group.MALFORMED, expert.severity.ERROR),
}

register(dorlix, { DF }, DE)

dorlix.prefs.ports = Pref.range("UDP ports", "",
    "UDP ports of station programs' data channels (framed blocks are also found on any port by their marks)",
    65535)

-- A NUL-terminated text of a fixed-size field; returns true when it ends inside the field.
local function add_text(tree, field, tvb, off, size)
    local raw = tvb(off, size):raw()
    local n = raw:find("\0", 1, true)
    local len = n and n - 1 or size
    if len > 0 then
        tree:add_packet_field(field, tvb(off, len), ENC_GB)
    else
        tree:add(field, tvb(off, size), "")
    end
    if not n then
        tree:add_tvb_expert_info(DE.packet, tvb(off, size), "text without its NUL terminator")
    end
    return n ~= nil
end

local function result_class(id)
    if (id >= 7100 and id <= 9000) or (id >= 9500 and id <= 9999) then
        return 10
    end
    return 1
end

local function show_result_id(t, tvb, off)
    local id = tvb(off, 2):le_uint()
    t:add_le(DF.res_id, tvb(off, 2))
    t:add(DF.res_class, tvb(off, 2), result_class(id)):set_generated()
    return id
end

-- Records of each kind, at off in tvb; each returns a short label.
local RECORD = {}
RECORD[1] = function(t, tvb, off)
    local id = show_result_id(t, tvb, off)
    add_text(t, DF.res_text, tvb, off + 2, 10)
    t:add(DF.res_judge, tvb(off + 12, 1))
    return string.format("result %d", id)
end
RECORD[2] = function(t, tvb, off)
    local id = show_result_id(t, tvb, off)
    add_text(t, DF.res_text, tvb, off + 2, 100)
    t:add(DF.res_judge, tvb(off + 102, 1))
    return string.format("result %d", id)
end
RECORD[3] = function(t, tvb, off)
    local start = tvb(off, 2):uint()
    local last = tvb(off + 209, 2):uint()
    t:add(DF.res_start, tvb(off, 2))
    local form = tvb(off + 2, 4):le_int()
    t:add_le(DF.res_form, tvb(off + 2, 4))
    local id = show_result_id(t, tvb, off + 6)
    add_text(t, DF.res_text, tvb, off + 8, 100)
    t:add(DF.res_judge, tvb(off + 108, 1))
    t:add(DF.res_end, tvb(off + 209, 2))
    if start ~= 0xAABB or last ~= 0xFFEE then
        t:add_tvb_expert_info(DE.packet, tvb(off, 211), "start or end marks damaged: the readers skip this record")
    elseif form ~= 1 and form ~= 2 then
        t:add_tvb_expert_info(DE.packet, tvb(off + 2, 4), "form neither 1 nor 2: the readers skip this record")
    end
    return string.format("result %d", id)
end
RECORD[4] = function(t, tvb, off)
    local id = tvb(off, 4):le_uint()
    t:add_le(DF.pro_id, tvb(off, 4))
    local points = tvb(off + 4, 4):le_int()
    t:add_le(DF.pro_points, tvb(off + 4, 4))
    if points < 0 or points > 500 then
        t:add_tvb_expert_info(DE.packet, tvb(off + 4, 4), "point count outside 0..500")
    end
    for k = 0, math.max(0, math.min(points, 500)) - 1 do
        add_text(t, DF.pro_point, tvb, off + 8 + 20 * k, 20)
    end
    add_text(t, DF.pro_name, tvb, off + 10008, 20)
    return string.format("curve %d", id)
end
RECORD[40] = function(t, tvb, off)
    local id = tvb(off, 2):le_uint()
    t:add_le(DF.info_id, tvb(off, 2))
    add_text(t, DF.info_text, tvb, off + 2, 50)
    return string.format("information %d", id)
end
RECORD[80] = function(t, tvb, off)
    local id = tvb(off, 2):le_uint()
    t:add_le(DF.std_id, tvb(off, 2))
    t:add_le(DF.std_first, tvb(off + 2, 4))
    t:add_le(DF.std_second, tvb(off + 6, 4))
    return string.format("limit %d", id)
end
local function show_item(t, tvb, off)
    local id = tvb(off, 2):le_uint()
    t:add_le(DF.item_id, tvb(off, 2))
    if id < 200 or id > 499 then
        t:add_tvb_expert_info(DE.packet, tvb(off, 2), "item identifier outside 200..499")
    end
    return id
end
RECORD[99] = function(t, tvb, off)
    return string.format("item %d", show_item(t, tvb, off))
end
RECORD[100] = function(t, tvb, off)
    local id = show_item(t, tvb, off)
    t:add_le(DF.item_check, tvb(off + 2, 2))
    t:add(DF.item_judge, tvb(off + 4, 1))
    return string.format("item %d", id)
end

-- Results of kind 3 in the old format: a type byte before each short or long record.
local function show_old_results(pt, tvb, off, stop, count)
    local shown = 0
    while shown < count do
        if off >= stop then
            return shown
        end
        local ty = tvb(off, 1):uint()
        local size = ty == 1 and 13 or (ty == 2 and 103 or nil)
        if not size then
            pt:add_tvb_expert_info(DE.packet, tvb(off, 1), "result type neither 1 nor 2: the readers stop here")
            return shown
        end
        if off + 1 + size > stop then
            return shown
        end
        local rt = pt:add(DF.record, tvb(off, 1 + size), shown)
        rt:add(DF.res_type, tvb(off, 1))
        rt:set_text(string.format("Record %d: %s", shown, RECORD[ty](rt, tvb, off + 1)))
        off = off + 1 + size
        shown = shown + 1
    end
    return shown
end

-- A standard packet at off, len bytes; returns the Info text and whether it is malformed.
local function show_packet(tree, tvb, off, len)
    local pt = tree:add(DF.packet, tvb(off, len))
    if len < 21 then
        pt:set_text("Standard packet, cut short")
        pt:add_proto_expert_info(DE.malformed, "shorter than the 21-byte packet header")
        return "packet cut short [malformed]", true
    end
    pt:add(DF.sync, tvb(off, 2))
    pt:add(DF.flag2, tvb(off + 2, 1))
    pt:add(DF.flag3, tvb(off + 3, 1))
    pt:add(DF.flag4, tvb(off + 4, 1))
    pt:add(DF.byte5, tvb(off + 5, 1))
    pt:add_le(DF.field6, tvb(off + 6, 2))
    local plen = tvb(off + 8, 4):le_uint()
    local lt = pt:add_le(DF.plen, tvb(off + 8, 4))
    local count = tvb(off + 12, 2):le_uint()
    pt:add_le(DF.count, tvb(off + 12, 2))
    local kind = tvb(off + 14, 1):uint()
    local kt = pt:add(DF.kind, tvb(off + 14, 1))
    pt:add_le(DF.field15, tvb(off + 15, 4))
    pt:add_le(DF.field19, tvb(off + 19, 2))
    local k = KIND[kind]
    if not k then
        pt:set_text(string.format("Standard packet of unknown kind %d", kind))
        kt:add_proto_expert_info(DE.malformed, "unknown kind: the readers take no record from it")
        return string.format("packet of unknown kind %d [malformed]", kind), true
    end
    pt:set_text(string.format("Standard packet: %s, %d records", k.name, count))
    if plen ~= len then
        lt:add_proto_expert_info(DE.packet, string.format("length field %d, the payload holds %d bytes", plen, len))
    end
    if k.limit and count > k.limit then
        pt:add_proto_expert_info(DE.packet, string.format("count above the readers' limit of %d", k.limit))
    end
    local stop = off + len
    local shown
    local rec_off = off + 21
    if kind == 3 and count > 0 and len >= 23 and tvb(rec_off, 2):uint() ~= 0xAABB then
        shown = show_old_results(pt, tvb, rec_off, stop, count)
    else
        shown = 0
        while shown < count and rec_off + k.size <= stop do
            local rt = pt:add(DF.record, tvb(rec_off, k.size), shown)
            rt:set_text(string.format("Record %d: %s", shown, RECORD[kind](rt, tvb, rec_off)))
            rec_off = rec_off + k.size
            shown = shown + 1
        end
    end
    local info = string.format("packet %s \195\151%d", k.name, count)
    if shown < count then
        pt:add_proto_expert_info(DE.malformed, string.format(
            "the count announces %d records, the payload holds %d", count, shown))
        return info .. " [malformed]", true
    end
    return info, false
end

-- The payload: a standard packet when it starts with the sync bytes, else data.
local function show_payload(tree, tvb, off, len, pinfo)
    if len >= 2 and tvb(off, 2):uint() == 0x55AA then
        return show_packet(tree, tvb, off, len)
    end
    if len > 0 then
        Dissector.get("data"):call(tvb(off, len):tvb(), pinfo, tree)
    end
    return "data", false
end

local function dissect_dorlix(tvb, pinfo, tree)
    pinfo.cols.protocol = "VZ5DORLIX"
    local n = tvb:len()
    local root = tree:add(dorlix, tvb())
    local raw = tvb:raw()
    local h = raw:find(HEAD, 1, true)
    if not h then
        -- A plain block (SendNetDataDir): the payload alone.
        root:set_text(string.format("VZ5 station library data channel, plain block (%d bytes)", n))
        local pl = root:add(DF.plain, tvb())
        local what, bad = show_payload(pl, tvb, 0, n, pinfo)
        set_info(pinfo, string.format("plain block %s B: %s", grouped(n), what), bad)
        return
    end
    local off = h - 1
    if off > 0 then
        root:add(DF.extra, tvb(0, off)):set_text(string.format("%d bytes before the head marker", off))
    end
    root:add(DF.head, tvb(off, 4))
    if n - off < 32 then
        root:add_proto_expert_info(DE.malformed, "shorter than a framed block (32 bytes with an empty payload)")
        set_info(pinfo, string.format("framed block cut short (%d B)", n), true)
        if n - off >= 8 then
            root:add_le(DF.length, tvb(off + 4, 4))
        end
        return
    end
    local len = tvb(off + 4, 4):le_int()
    local lt = root:add_le(DF.length, tvb(off + 4, 4))
    add_text(root, DF.sender_ip, tvb, off + 8, 16)
    root:add_le(DF.sender_port, tvb(off + 24, 4))
    local t = raw:find(TAIL, 1, true)
    -- The receiver's test: first head before the first tail, len + 28 apart.
    local valid = t and t > h and t - h == len + 28
    local info
    local malformed = false
    if len < 0 or off + 32 + len > n then
        lt:add_proto_expert_info(DE.malformed, string.format("payload length %d does not fit the %d-byte datagram",
            len, n))
        info = string.format("framed block %s B cut short [malformed]", grouped(len))
        malformed = true
        if n - off > 28 then
            root:add(DF.payload, tvb(off + 28, n - off - 28)):set_text("Payload, cut short")
        end
    else
        local pl = root:add(DF.payload, tvb(off + 28, math.max(len, 0) > 0 and len or 0))
        if len == 0 then
            pl:set_text("Payload: empty")
        end
        local what, bad = show_payload(pl, tvb, off + 28, len, pinfo)
        info = string.format("framed block %s B: %s", grouped(len), what)
        malformed = bad
        local tt = root:add(DF.tail, tvb(off + 28 + len, 4))
        if tvb(off + 28 + len, 4):raw() ~= TAIL then
            tt:add_proto_expert_info(DE.malformed, "no tail marker where the length points")
            malformed = true
        end
        if off + 32 + len < n then
            root:add(DF.extra, tvb(off + 32 + len)):set_text(string.format("%d bytes after the tail marker",
                n - off - 32 - len))
        end
    end
    if not valid then
        local why
        if not t then
            why = "no tail marker"
        elseif t < h then
            why = "a tail marker before the head marker"
        elseif t - h < len + 28 and not malformed then
            why = "the payload holds the tail marker ')(*&'"
        else
            why = "the length does not match the first tail marker"
        end
        root:add_proto_expert_info(DE.refused, "ReadNetData refuses this block: " .. why)
        if not malformed then
            info = info .. " [refused: " .. why .. "]"
        end
    end
    set_info(pinfo, info, malformed)
end

dorlix.dissector = guarded(dorlix, DE.fault, dissect_dorlix)

-- Framed blocks on any port: the head marker opens the datagram.
local function heuristic_dorlix(tvb, pinfo, tree)
    local ok, hit = pcall(function()
        return tvb:len() >= 4 and tvb(0, 4):raw() == HEAD
    end)
    if not ok or not hit then
        return false
    end
    dorlix.dissector(tvb, pinfo, tree)
    return true
end

---------------------------------------------------------------------------
-- Registration
---------------------------------------------------------------------------

local udp_port = DissectorTable.get("udp.port")
local corlan_ports, dorlix_ports = nil, nil

local function register_ports()
    remove_ports(udp_port, corlan, corlan_ports)
    corlan_ports = corlan.prefs.ports
    add_ports(udp_port, corlan, corlan_ports)
    remove_ports(udp_port, dorlix, dorlix_ports)
    dorlix_ports = dorlix.prefs.ports
    add_ports(udp_port, dorlix, dorlix_ports)
end

corlan.prefs_changed = register_ports
dorlix.prefs_changed = register_ports
register_ports()
udp_port:add_for_decode_as(corlan)
udp_port:add_for_decode_as(dorlix)
dorlix:register_heuristic("udp", heuristic_dorlix)
