-- Runs the dissectors outside Wireshark, under a stock Lua interpreter (5.4
-- in the test), over the datagrams of a capture, and prints the Info text each
-- datagram gets. The test compares it with tshark's Info for the same
-- capture, so that a construct that Lua 5.4 treats differently from
-- Wireshark's Lua 5.2 (a float where "%d" or an integer field needs a whole
-- number, a library function that 5.4 no longer has) shows up as a difference.
--
--   lua5.4 lua54_harness.lua <dissectors.lua> <datagrams> [corlan ports] [dorlix ports]
--
-- <datagrams>: one datagram a line: number, source address, source port,
-- destination address, destination port, payload in hex, separated by tabs.
-- Output: number, tab, protocol ("-" when no dissector took it), tab, Info.
-- The stand-ins below check what Wireshark checks: ranges inside their
-- buffer, whole numbers for integer fields, texts for text fields.

local dissectors_file, datagrams_file, corlan_ports, dorlix_ports = ...

local function fail(fmt, ...)
    error(string.format(fmt, ...), 3)
end

-- Buffers and ranges ------------------------------------------------------

local Tvb, TvbRange = {}, {}

local function new_tvb(bytes)
    return setmetatable({ bytes = bytes }, Tvb)
end

local function new_range(tvb, off, len)
    return setmetatable({ parent = tvb, off = off, n = len }, TvbRange)
end

Tvb.__index = {
    len = function(self)
        return #self.bytes
    end,
    raw = function(self, off, len)
        off = off or 0
        len = (len == nil or len == -1) and #self.bytes - off or len
        return self.bytes:sub(off + 1, off + len)
    end,
}
Tvb.__call = function(self, off, len)
    off = off or 0
    local n = #self.bytes
    if len == nil or len == -1 then
        len = n - off
    end
    if math.type(off) ~= "integer" or math.type(len) ~= "integer" then
        fail("range with a non-integer offset or length (%s, %s)", tostring(off), tostring(len))
    end
    if off < 0 or len < 0 or off + len > n then
        fail("range out of bounds (%d, %d of %d)", off, len, n)
    end
    return new_range(self, off, len)
end

local function unsigned(s, little)
    local v = 0
    for i = 1, #s do
        local b = little and s:byte(#s - i + 1) or s:byte(i)
        v = v * 256 + b
    end
    return v
end

local function signed(s, little)
    local v = unsigned(s, little)
    local top = 2 ^ (8 * #s)
    if v >= top / 2 then
        v = v - top
    end
    return math.tointeger(v) or v
end

TvbRange.__index = {
    len = function(self)
        return self.n
    end,
    raw = function(self)
        return self.parent.bytes:sub(self.off + 1, self.off + self.n)
    end,
    uint = function(self)
        return unsigned(self:raw(), false)
    end,
    le_uint = function(self)
        return unsigned(self:raw(), true)
    end,
    int = function(self)
        return signed(self:raw(), false)
    end,
    le_int = function(self)
        return signed(self:raw(), true)
    end,
    tvb = function(self)
        return new_tvb(self:raw())
    end,
}
local function is_range(r)
    return getmetatable(r) == TvbRange
end

-- The Wireshark API as far as the dissectors use it -------------------------

local integer_kinds = {
    uint8 = true, uint16 = true, uint32 = true, uint64 = true,
    int8 = true, int16 = true, int32 = true, int64 = true, framenum = true,
}
local text_kinds = { string = true, stringz = true }

ProtoField = setmetatable({}, {
    __index = function(_, kind)
        return function(abbr, name)
            if type(abbr) ~= "string" or type(name) ~= "string" then
                fail("ProtoField.%s needs an abbreviation and a name", kind)
            end
            return { field = true, kind = kind, abbr = abbr }
        end
    end,
})

local any_number = { __index = function() return 0 end }
base = setmetatable({}, any_number)
expert = { group = setmetatable({}, any_number), severity = setmetatable({}, any_number) }
ENC_ASCII, ENC_GB18030 = 0, 80
ProtoExpert = {
    new = function(abbr, text)
        return { expert = true, abbr = abbr, text = text }
    end,
}
Pref = {
    range = function(label, default)
        return { default = default }
    end,
}

local protos, heuristics, port_table = {}, {}, {}

function Proto(name, desc)
    local values = {}
    local p = {
        name = name,
        prefs = setmetatable({}, {
            __newindex = function(_, k, v)
                values[k] = v.default
            end,
            __index = values,
        }),
        set_pref = function(k, v)
            values[k] = v
        end,
    }
    function p.register_heuristic(self, list, fn)
        heuristics[#heuristics + 1] = { proto = self, fn = fn }
    end
    protos[name] = p
    return p
end

local function each_port(spec, fn)
    for part in spec:gmatch("[^,%s]+") do
        local a, b = part:match("^(%d+)%-(%d+)$")
        if a then
            for port = tonumber(a), tonumber(b) do
                fn(port)
            end
        else
            fn(tonumber(part))
        end
    end
end

DissectorTable = {
    get = function()
        return {
            add = function(_, spec, proto)
                each_port(type(spec) == "number" and tostring(spec) or spec, function(port)
                    port_table[port] = proto
                end)
            end,
            remove = function(_, spec, proto)
                each_port(type(spec) == "number" and tostring(spec) or spec, function(port)
                    if port_table[port] == proto then
                        port_table[port] = nil
                    end
                end)
            end,
            add_for_decode_as = function() end,
        }
    end,
}
Dissector = {
    get = function()
        return {
            call = function(_, tvb)
                if getmetatable(tvb) ~= Tvb then
                    fail("Dissector:call needs a Tvb")
                end
            end,
        }
    end,
}
ByteArray = {
    new = function(hex)
        local bytes = hex:gsub("%x%x", function(h)
            return string.char(tonumber(h, 16))
        end)
        return {
            tvb = function(_, name)
                return new_tvb(bytes)
            end,
        }
    end,
}

local TreeItem = {}
TreeItem.__index = TreeItem
local faults = {}

local function new_item()
    return setmetatable({}, TreeItem)
end

local function check_value(field, value)
    if value == nil then
        return
    end
    if integer_kinds[field.kind] and math.type(value) ~= "integer" then
        if type(value) ~= "number" or value ~= math.floor(value) then
            fail("%s needs a whole number, got %s", field.abbr, tostring(value))
        end
    elseif text_kinds[field.kind] and type(value) ~= "string" then
        fail("%s needs a text, got %s", field.abbr, type(value))
    end
end

function TreeItem:add(what, range, value)
    if type(what) ~= "table" or not (what.field or protos[what.name]) then
        fail("TreeItem:add needs a field or a protocol")
    end
    if range ~= nil and not is_range(range) then
        fail("TreeItem:add: %s is no TvbRange", tostring(range))
    end
    if what.field then
        check_value(what, value)
    end
    return new_item()
end
TreeItem.add_le = TreeItem.add
function TreeItem:add_packet_field(field, range, encoding)
    if not is_range(range) or type(encoding) ~= "number" then
        fail("add_packet_field needs a TvbRange and an encoding")
    end
    return new_item()
end
function TreeItem:add_proto_expert_info(e, text)
    if not (type(e) == "table" and e.expert) or type(text) ~= "string" then
        fail("add_proto_expert_info needs an expert and a text")
    end
    if text:find("dissector fault", 1, true) then
        faults[#faults + 1] = text
    end
    return self
end
function TreeItem:add_tvb_expert_info(e, range, text)
    if not (type(e) == "table" and e.expert) or not is_range(range) or type(text) ~= "string" then
        fail("add_tvb_expert_info needs an expert, a TvbRange and a text")
    end
    return new_item()
end
function TreeItem:append_text(text)
    if type(text) ~= "string" then
        fail("append_text needs a text")
    end
    return self
end
TreeItem.set_text = TreeItem.append_text
function TreeItem:set_generated()
    return self
end

local Address = {
    __tostring = function(self)
        return self.text
    end,
}

-- Run ------------------------------------------------------------------------

dofile(dissectors_file)
if corlan_ports and corlan_ports ~= "" then
    protos.vz5corlan.set_pref("ports", corlan_ports)
end
if dorlix_ports and dorlix_ports ~= "" then
    protos.vz5dorlix.set_pref("ports", dorlix_ports)
end
for _, p in pairs(protos) do
    if p.prefs_changed then
        p.prefs_changed()
    end
    if p.init then
        p.init()
    end
end

for line in io.lines(datagrams_file) do
    local number, src, sport, dst, dport, hex = line:match("^(%d+)\t(%S+)\t(%d+)\t(%S+)\t(%d+)\t(%x*)$")
    if number then
        local pinfo = {
            number = math.tointeger(tonumber(number)),
            src = setmetatable({ text = src }, Address),
            dst = setmetatable({ text = dst }, Address),
            src_port = math.tointeger(tonumber(sport)),
            dst_port = math.tointeger(tonumber(dport)),
            visited = false,
            cols = {},
        }
        local tvb = ByteArray.new(hex):tvb()
        local lo, hi = math.min(pinfo.src_port, pinfo.dst_port), math.max(pinfo.src_port, pinfo.dst_port)
        local proto = port_table[lo] or port_table[hi]
        local taken = nil
        if hex == "" then
            -- UDP hands an empty payload to no dissector
        elseif proto then
            proto.dissector(tvb, pinfo, new_item())
            taken = proto
        else
            for _, h in ipairs(heuristics) do
                if h.fn(tvb, pinfo, new_item()) then
                    taken = h.proto
                    break
                end
            end
        end
        print(string.format("%s\t%s\t%s", number, taken and tostring(pinfo.cols.protocol) or "-",
            taken and tostring(pinfo.cols.info) or ""))
    end
end
for _, f in ipairs(faults) do
    io.stderr:write(f, "\n")
end
