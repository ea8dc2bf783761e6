// Live view of the controllers. The page is served with the view as it stood
// (so it shows every card at once), then the server pushes the whole view as
// JSON on every change and every second; commands go back as POST requests
// with the session's token. Every row keeps its size whatever its state, so
// that nothing moves under the pointer.
'use strict';

const token = document.querySelector('meta[name="corlan-token"]').content;
const view = document.getElementById('view');
const link = document.getElementById('link');
const note = document.getElementById('note');

function esc(text) {
  return String(text).replace(/[&<>"']/g, c => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c]));
}

function num(v, digits) {
  if (v === null || v === undefined) return '?';
  return digits === undefined ? String(v) : Number(v).toFixed(digits);
}

function clock(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map(n => String(n).padStart(2, '0')).join(':');
}

function secs(s) {
  return s < 60 ? `${s.toFixed(1)} s` : `${Math.floor(s / 60)} min ${Math.floor(s % 60)} s`;
}

async function command(controller, cmd, args) {
  try {
    const res = await fetch('/api/command', {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Corlan-Token': token},
      body: JSON.stringify({controller, cmd, args}),
    });
    const body = await res.json();
    note.textContent = res.ok ? '' : 'command refused: ' + (body.error || res.status);
  } catch (e) {
    note.textContent = 'command failed: ' + e;
  }
}

// ---- one card: its structure is built once, then only classes and texts change

function nameOf(card, key) {
  return (card.names && card.names[key.toLowerCase()]) || '';
}

function lampsHtml(ctl, card, g) {
  let html = `<span class="group lamps"><span class="label">${esc(g.name)}</span>`;
  for (let b = 0; b < g.bits; ++b) {
    const key = g.name + b;
    const name = nameOf(card, key);
    const attrs = `class="lamp${g.out ? ' out' : ''}${b && b % 8 === 0 ? ' byte' : ''}" data-ctl="${ctl}" ` +
                  `data-slot="${card.slot}" data-group="${esc(g.name)}" data-ch="${b}" ` +
                  `title="${esc(key + (name ? ' ' + name : ''))}"`;
    html += g.out ? `<button ${attrs}>${b}</button>` : `<span ${attrs}>${b}</span>`;
  }
  return html + '</span>';
}

function cellHtml(card, key, title) {
  const name = nameOf(card, key);
  return `<span class="cell" data-k="${esc(key)}" title="${esc(key + (name ? ' ' + name : '') + (title ? ': ' + title : ''))}">` +
         `<span class="label">${esc(key)}</span><span class="val"></span><span class="tag"></span></span>`;
}

function dataHtml(ctl, card) {
  let html = '';
  for (const g of card.lamps || []) html += lampsHtml(ctl, card, g);
  for (const m of card.motors || []) html += cellHtml(card, `M${m.ch}`, 'encoder count / step register');
  for (const c of card.cylinders || []) html += cellHtml(card, `DG${c.ch}`, 'state (status byte)');
  for (const e of card.encoders || []) html += cellHtml(card, `E${e.ch}`, 'angle');
  for (const a of card.analog || []) html += cellHtml(card, `A${a.ch}`, 'volts (raw)');
  if (card.links) html += cellHtml(card, 'links', 'link bytes that are not 0');
  return html;
}

// Named channels, each with a small lamp (bits) or its value.
function namesHtml(card) {
  const names = card.names || {};
  let html = '';
  for (const g of card.lamps || [])
    for (let b = 0; b < g.bits; ++b) {
      const key = g.name + b;
      if (nameOf(card, key))
        html += `<span class="named" data-group="${esc(g.name)}" data-ch="${b}" title="${esc(key + ' ' + nameOf(card, key))}">` +
                `<span class="mini"></span>${esc(key)} ${esc(nameOf(card, key))}</span>`;
    }
  for (const key of Object.keys(names))
    if (!/^(in|out|io)\d+$/.test(key))
      html += `<span class="named value" title="${esc(key + ' ' + names[key])}">${esc(key.toUpperCase())} ${esc(names[key])}</span>`;
  return html;
}

// Values of the cells, as [text, classes].
function cellValues(card) {
  const out = {};
  for (const m of card.motors || [])
    out[`M${m.ch}`] = [`${num(m.cnt)} / ${num(m.ocnt)}`, m.moving ? 'moving' : '', m.moving ? 'moving' : ''];
  for (const c of card.cylinders || [])
    out[`DG${c.ch}`] = [`${c.text} (${num(c.state)})`, c.text === 'alarm' ? 'alarm' : c.text === 'moving' ? 'moving' : '',
                        ''];
  for (const e of card.encoders || []) out[`E${e.ch}`] = [num(e.angle), '', ''];
  for (const a of card.analog || [])
    out[`A${a.ch}`] = [`${num(a.volts, 3)} V (${a.raw === null ? '?' : a.raw})`, '', ''];
  if (card.links) {
    const set = card.links.map((v, k) => (v === 0 ? '' : `D${k}=${num(v)}`)).filter(Boolean);
    out.links = [set.length ? set.join(' ') : 'all 0', '', ''];
  }
  return out;
}

function lampState(card, group, ch, live) {
  const g = (card.lamps || []).find(x => x.name === group);
  if (!live) return 'stale';
  if (!g || g.value === null) return 'unknown';
  return Math.floor(g.value / 2 ** ch) % 2 === 1 ? 'on' : '';
}

// Controls are made once per card so that what the technician typed survives updates.
function controlsHtml(card) {
  const channels = n => Array.from({length: n}, (_, k) => `<option>${k}</option>`).join('');
  if (card.motors)
    return `<label>ch <select class="ch">${channels(card.motors.length)}</select></label>` +
           `<label>steps <input class="steps" type="number" value="100"></label>` +
           `<button class="step">step</button><button class="clr">clear</button>`;
  if (card.cylinders)
    return `<label>ch <select class="ch">${channels(card.cylinders.length)}</select></label>` +
           `<label>pos <select class="pos">${channels(16)}</select></label><button class="dg">move</button>`;
  return '';
}

function wireControls(el, ctl, card) {
  const q = s => el.querySelector(s);
  if (q('.step')) q('.step').onclick = () => command(ctl, 'step', [card.slot, +q('.ch').value, +q('.steps').value]);
  if (q('.clr')) q('.clr').onclick = () => command(ctl, 'clrcnt', [card.slot, +q('.ch').value]);
  if (q('.dg')) q('.dg').onclick = () => command(ctl, 'dg', [card.slot, +q('.ch').value, +q('.pos').value]);
}

function structureKey(card) {
  return JSON.stringify([card.type, (card.lamps || []).map(g => [g.name, g.bits, g.out]),
                         (card.motors || []).length, (card.cylinders || []).length, (card.encoders || []).length,
                         (card.analog || []).length, !!card.links, card.names || {}]);
}

function buildCard(ctl, card) {
  const el = document.createElement('div');
  el.className = 'card';
  el.id = `card-${ctl}-${card.slot}`;
  el.dataset.type = card.type;
  el.dataset.slot = card.slot;
  el.structure = structureKey(card);
  const names = namesHtml(card);
  const controls = controlsHtml(card);
  el.innerHTML = '<div class="head"><span class="slot"></span><span class="type"></span><span class="age"></span>' +
                 '<span class="state"></span><span class="problems"></span></div>' +
                 `<div class="data">${dataHtml(ctl, card)}</div>` +
                 (names ? `<div class="names">${names}</div>` : '') +
                 (controls ? `<div class="controls">${controls}</div>` : '');
  wireControls(el, ctl, card);
  return el;
}

function updateCard(el, card, live) {
  const q = s => el.querySelector(s);
  q('.slot').textContent = card.slot;
  q('.type').textContent = card.type || '?';
  q('.age').textContent = secs(card.age);
  const state = !card.checksumOk ? ['bad checksum', 'bad'] : card.overdue ? ['overdue', 'warn'] :
                card.problems.length ? [`${card.problems.length} problem${card.problems.length > 1 ? 's' : ''}`, 'warn'] :
                ['ok', 'ok'];
  q('.state').textContent = state[0];
  q('.state').className = 'state ' + state[1];
  q('.problems').textContent = card.problems.join('; ');
  q('.problems').title = card.problems.join('\n');
  el.classList.toggle('overdue', !!card.overdue);
  for (const lamp of el.querySelectorAll('.lamp')) {
    const s = lampState(card, lamp.dataset.group, +lamp.dataset.ch, live);
    lamp.className = `lamp${lamp.tagName === 'BUTTON' ? ' out' : ''}${+lamp.dataset.ch && +lamp.dataset.ch % 8 === 0 ? ' byte' : ''}` +
                     (s ? ' ' + s : '');
    if (lamp.tagName === 'BUTTON') lamp.disabled = !live;
  }
  for (const mini of el.querySelectorAll('.named[data-group]')) {
    const s = lampState(card, mini.dataset.group, +mini.dataset.ch, live);
    mini.firstChild.className = 'mini' + (s ? ' ' + s : '');
  }
  const values = cellValues(card);
  for (const cell of el.querySelectorAll('.cell')) {
    const [text, cls, tag] = values[cell.dataset.k] || ['?', '', ''];
    cell.querySelector('.val').textContent = text;
    cell.querySelector('.tag').textContent = tag || '\u00a0';
    cell.className = 'cell' + (cls && live ? ' ' + cls : '');
  }
  for (const b of el.querySelectorAll('.controls button, .controls select, .controls input')) b.disabled = !live;
}

// ---- one controller

function section(ctl) {
  let sec = document.getElementById(`ctl-${ctl.index}`);
  if (!sec) {
    sec = document.createElement('section');
    sec.className = 'controller';
    sec.id = `ctl-${ctl.index}`;
    sec.innerHTML = '<h2><span class="name"></span><span class="badge"></span><span class="heard"></span></h2>' +
                    '<div class="received"></div><div class="cards"><div class="silence"></div></div>';
    view.appendChild(sec);
  }
  return sec;
}

function silenceHtml(ctl) {
  const s = ctl.silence;
  return `<strong>No reports: ${esc(s.text)}.</strong> Likely causes:<ul>` +
         s.causes.map(c => `<li>${esc(c)}</li>`).join('') + '</ul>';
}

function renderController(ctl) {
  const sec = section(ctl);
  const live = ctl.online;
  sec.classList.toggle('offline', !live);
  sec.querySelector('.name').textContent = ctl.name;
  const badge = sec.querySelector('.badge');
  badge.textContent = live ? 'online' : 'offline';
  badge.className = 'badge' + (live ? '' : ' off');
  sec.querySelector('.heard').textContent = ctl.heardAt === null ? 'last heard never' :
      `last heard ${clock(ctl.heardAt)} (${secs(ctl.heard)} ago)`;
  const kinds = Object.entries(ctl.problems).map(([k, n]) => `${k} ${n}`).join(', ');
  const received = sec.querySelector('.received');
  received.textContent = kinds ? 'received: ' + kinds +
      (ctl.recent.length ? ' (last: ' + ctl.recent[ctl.recent.length - 1] + ')' : '') : '';
  received.title = ctl.recent.join('\n');
  const silence = sec.querySelector('.silence');
  silence.innerHTML = ctl.silence ? silenceHtml(ctl) : '';
  silence.style.display = ctl.silence ? 'block' : 'none';

  const box = sec.querySelector('.cards');
  let before = null;
  for (const card of [...ctl.cards].reverse()) {
    const id = `card-${ctl.index}-${card.slot}`;
    let el = document.getElementById(id);
    if (!el || el.structure !== structureKey(card)) {
      const fresh = buildCard(ctl.index, card);
      if (el) el.replaceWith(fresh);
      el = fresh;
    }
    // Cards in slot order, wherever a late one arrives.
    if (el.parentNode !== box || el.nextSibling !== before) box.insertBefore(el, before);
    before = el;
    updateCard(el, card, live);
  }
}

let latest = null;

function render(snapshot) {
  latest = snapshot;
  for (const ctl of snapshot.controllers) renderController(ctl);
  trendRender(snapshot);
}

document.addEventListener('click', e => {
  const lamp = e.target.closest('button.lamp');
  if (!lamp || lamp.disabled) return;
  command(+lamp.dataset.ctl, 'out', [+lamp.dataset.slot, +lamp.dataset.ch, lamp.classList.contains('on') ? 0 : 1]);
});

// ---- trends: one card's series over the chosen range, bits as steps

const trend = {
  card: document.getElementById('trend-card'),
  range: document.getElementById('trend-range'),
  csv: document.getElementById('trend-csv'),
  seriesBox: document.getElementById('trend-series'),
  canvas: document.getElementById('trend-chart'),
  chart: null,
  chosen: new Set(),
  names: [],
  bits: [],
  at: null,      // report time of the card when the history was fetched
  data: null,    // the last history fetched
  cardsKey: '',
  busy: false,
};
const palette = ['#2563eb', '#dc2626', '#16a34a', '#d97706', '#7c3aed', '#0891b2', '#db2777', '#4b5563'];

function trendSelected() {
  const [ctl, slot] = (trend.card.value || '').split(':').map(Number);
  return trend.card.value ? {ctl, slot} : null;
}

function trendCardOf(snapshot, sel) {
  const ctl = sel && snapshot.controllers[sel.ctl];
  return ctl ? ctl.cards.find(c => c.slot === sel.slot) : null;
}

function trendWindow() {
  const to = Date.now();
  return {from: to - 1000 * +trend.range.value, to};
}

function trendQuery(names) {
  const sel = trendSelected();
  const w = trendWindow();
  let q = `ctl=${sel.ctl}&slot=${sel.slot}&from=${Math.floor(w.from)}&to=${Math.ceil(w.to)}`;
  if (names && names.length) q += '&series=' + names.map(encodeURIComponent).join(',');
  return q;
}

function trendChips(card) {
  const names = (card && card.names) || {};
  trend.seriesBox.innerHTML = trend.names.map(n => {
    const base = n.split('.')[0].toLowerCase();
    const label = n + (names[base] ? ' ' + names[base] : '');
    return `<label class="chip" title="${esc(label)}"><input type="checkbox" value="${esc(n)}"` +
           `${trend.chosen.has(n) ? ' checked' : ''}> ${esc(label)}</label>`;
  }).join('');
}

trend.seriesBox.addEventListener('change', e => {
  if (e.target.type !== 'checkbox') return;
  if (e.target.checked) trend.chosen.add(e.target.value); else trend.chosen.delete(e.target.value);
  trendDraw();
});

function trendDraw() {
  if (!trend.chart || !trend.data) return;
  const w = trendWindow();
  const d = trend.data;
  trend.chart.data.datasets = d.names.filter(n => trend.chosen.has(n)).map((n, i) => {
    const bit = d.bits[d.names.indexOf(n)];
    const color = palette[i % palette.length];
    return {label: n, data: d.t.map((x, k) => ({x, y: d.series[n][k]})), stepped: bit ? 'before' : false,
            yAxisID: bit ? 'bits' : 'y', borderColor: color, backgroundColor: color, pointRadius: bit ? 0 : 2,
            borderWidth: 2, spanGaps: false};
  });
  const anyBits = trend.chart.data.datasets.some(s => s.yAxisID === 'bits');
  const anyValues = trend.chart.data.datasets.some(s => s.yAxisID === 'y');
  trend.chart.options.scales.bits.display = anyBits || !anyValues;
  trend.chart.options.scales.y.display = anyValues;
  // The range asked for, or less while the tool holds less.
  trend.chart.options.scales.x.min = Math.max(w.from, d.t.length ? d.t[0] : w.from);
  trend.chart.options.scales.x.max = w.to;
  trend.chart.update('none');
  trend.csv.href = '/api/trend.csv?' + trendQuery([...trend.chosen]);
}

async function trendFetch(sel, at) {
  if (trend.busy) return;
  trend.busy = true;
  try {
    const res = await fetch('/api/trend?' + trendQuery());
    if (!res.ok) return;
    const d = await res.json();
    const now = trendSelected();
    if (!now || now.ctl !== sel.ctl || now.slot !== sel.slot) return;
    const changed = JSON.stringify(d.names) !== JSON.stringify(trend.names);
    trend.data = d;
    trend.at = at;
    if (changed) {
      trend.names = d.names;
      trend.bits = d.bits;
      for (const n of [...trend.chosen]) if (!d.names.includes(n)) trend.chosen.delete(n);
      trendChips(latest && trendCardOf(latest, sel));
    }
    trendDraw();
  } finally {
    trend.busy = false;
  }
}

function trendRender(snapshot) {
  // The card list changes only when cards appear.
  const cards = [];
  for (const ctl of snapshot.controllers)
    for (const c of ctl.cards) cards.push([`${ctl.index}:${c.slot}`, `${ctl.name} slot ${c.slot} ${c.type}`]);
  const key = JSON.stringify(cards);
  if (key !== trend.cardsKey) {
    const keep = trend.card.value;
    trend.card.innerHTML = cards.map(([v, t]) => `<option value="${v}">${esc(t)}</option>`).join('');
    if (cards.some(([v]) => v === keep)) trend.card.value = keep;
    trend.cardsKey = key;
  }
  const sel = trendSelected();
  const card = sel && trendCardOf(snapshot, sel);
  if (card && card.at !== trend.at) trendFetch(sel, card.at);
  else trendDraw();
}

function trendReset() {
  trend.names = [];
  trend.data = null;
  trend.at = null;
  trend.chosen.clear();
  trend.seriesBox.innerHTML = '';
  if (latest) trendRender(latest);
}
trend.card.addEventListener('change', trendReset);
trend.range.addEventListener('change', () => { trend.at = null; if (latest) trendRender(latest); });

function trendChart() {
  if (!window.Chart) {
    note.textContent = 'the chart library did not load: trends are not shown';
    return;
  }
  trend.chart = new Chart(trend.canvas, {
    type: 'line',
    data: {datasets: []},
    options: {
      animation: false, parsing: false, normalized: true, responsive: true, maintainAspectRatio: false,
      interaction: {mode: 'nearest', intersect: false},
      scales: {
        x: {type: 'linear', ticks: {callback: v => clock(v), maxRotation: 0, maxTicksLimit: 6}},
        y: {position: 'left', display: false},
        bits: {position: 'right', min: -0.1, max: 1.1, ticks: {stepSize: 1, callback: v => (v === 0 || v === 1 ? v : '')}},
      },
      plugins: {legend: {position: 'bottom'}},
    },
  });
  trendDraw();
}

// ---- start: the view the page came with, then the live updates

render(JSON.parse(document.getElementById('initial-state').textContent));
document.addEventListener('DOMContentLoaded', trendChart);

const events = new EventSource('/events');
events.onopen = () => { link.textContent = 'live'; link.className = 'badge'; };
events.onerror = () => { link.textContent = 'reconnecting'; link.className = 'badge off'; };
events.onmessage = e => render(JSON.parse(e.data));
