-- A page of docs/ as a manual page (pandoc -t man -L page.lua -M section=N).
-- The page's title "# <name>: <what it is>" becomes the NAME line that
-- whatis and apropos read; its "##" sections become the manual's sections,
-- "###" its subsections. Text before the first section is the DESCRIPTION.
-- What a terminal shows badly is reshaped: a table becomes a list of its
-- rows (the first cell as the term), pictures go, and so does a section "In
-- the source tree", which speaks of the repository, not of what is installed.

local function text(el)
  return pandoc.utils.stringify(el)
end

local function is_source_tree(header)
  return text(header):lower():match("^in the source tree") ~= nil
end

local function is_description(header)
  return header.level == 2 and text(header):lower() == "description"
end

function Pandoc(doc)
  local has_description = false
  for _, b in ipairs(doc.blocks) do
    if b.t == "Header" and is_description(b) then
      has_description = true
    end
  end

  local out = pandoc.List()
  local intro = pandoc.List()
  local name, what
  local skip_level = nil
  local sections = 0
  for _, b in ipairs(doc.blocks) do
    if b.t == "Header" and skip_level and b.level <= skip_level then
      skip_level = nil
    end
    if skip_level then
      -- inside a dropped section
    elseif b.t == "Header" and b.level == 1 and not name then
      name, what = text(b):match("^(.-):%s*(.*)$")
      if not name then
        name, what = text(b), ""
      end
      out:insert(pandoc.Header(1, "NAME"))
      out:insert(pandoc.Para({pandoc.Str(name), pandoc.Space(), pandoc.Str("-"), pandoc.Space(), pandoc.Str(what)}))
    elseif b.t == "Header" and is_source_tree(b) then
      skip_level = b.level
    elseif b.t == "Header" and b.level >= 2 then
      if b.level == 2 then
        sections = sections + 1
        -- The introduction is the description: where the page has a section
        -- of that name, it opens it; otherwise it stands under one of its
        -- own, after the synopsis when the page starts with one.
        local synopsis_first = sections == 1 and text(b):lower() == "synopsis"
        if sections <= 2 and #intro > 0 and not has_description and not synopsis_first then
          out:insert(pandoc.Header(1, "DESCRIPTION"))
          out:extend(intro)
          intro = pandoc.List()
        end
      end
      out:insert(pandoc.Header(b.level - 1, b.level == 2 and pandoc.text.upper(text(b)) or text(b)))
      if is_description(b) then
        out:extend(intro)
        intro = pandoc.List()
      end
    elseif name and sections == 0 then
      intro:insert(b)
    else
      out:insert(b)
    end
  end
  if #intro > 0 then
    out:insert(pandoc.Header(1, "DESCRIPTION"))
    out:extend(intro)
  end
  doc.blocks = out
  if name then
    doc.meta.title = pandoc.MetaString(name)
  end
  return doc
end

-- A row per item: the first cell is the term; the others follow, each after
-- its column's heading when there are more than two columns.
function Table(tbl)
  local simple = pandoc.utils.to_simple_table(tbl)
  local items = {}
  for _, row in ipairs(simple.rows) do
    local body = pandoc.List()
    for i = 2, #row do
      local cell = pandoc.List(row[i])
      if #row > 2 and #simple.headers[i] > 0 and #cell > 0 then
        local head = pandoc.Strong(pandoc.Str(text(simple.headers[i]) .. ":"))
        if cell[1].t == "Plain" or cell[1].t == "Para" then
          cell[1] = pandoc.Plain(pandoc.List({head, pandoc.Space()}) .. cell[1].content)
        else
          cell:insert(1, pandoc.Plain({head}))
        end
      end
      if #cell > 0 then
        body:insert(pandoc.Div(cell))
      end
    end
    table.insert(items, {pandoc.utils.blocks_to_inlines(row[1]), {body}})
  end
  return pandoc.DefinitionList(items)
end

-- Pictures exist in the Markdown pages only.
function Image(_)
  return {}
end
function Para(p)
  if #p.content == 0 then
    return {}
  end
end
