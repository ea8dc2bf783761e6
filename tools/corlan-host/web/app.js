// Live view of the controllers: the server pushes the whole view as JSON on
// every change; commands go back as POST requests with the session's token.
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

function lamps(ctl, card, g) {
  let html = `<span class="group"><span class="label">${esc(g.name)}</span>`;
  for (let b = 0; b < g.bits; ++b) {
    if (b && b % 8 === 0) html += '<span class="byte-gap"></span>';
    const state = g.value === null ? 'unknown' : ((g.value / 2 ** b) & 1 ? 'on' : '');
    const attrs = `class="lamp ${g.out ? 'out ' : ''}${state}" data-ctl="${ctl}" data-slot="${card.slot}" ` +
                  `data-group="${esc(g.name)}" data-ch="${b}" title="${esc(g.name)} ${b}"`;
    html += g.out ? `<button ${attrs}></button>` : `<span ${attrs}></span>`;
  }
  return html + '</span>';
}

function cardData(ctl, card) {
  let html = '';
  for (const g of card.lamps || []) html += lamps(ctl, card, g);
  for (const m of card.motors || [])
    html += `<span class="group" title="encoder count / step register"><span class="label">M${m.ch}</span>` +
            `<span class="val${m.moving ? ' moving' : ''}">` +
            `${num(m.cnt)} / ${num(m.ocnt)}${m.moving ? ' moving' : ''}</span></span>`;
  for (const c of card.cylinders || [])
    html += `<span class="group"><span class="label">DG${c.ch}</span><span class="val ${c.text === 'alarm' ? 'alarm' :
            c.text === 'moving' ? 'moving' : ''}" title="ALARM ${c.alarm} INP ${c.inp} AREA ${c.area} BUSY ${c.busy} ` +
            `SVRE ${c.svre} SetON ${c.seton}">${esc(c.text)} (${num(c.state)})</span></span>`;
  for (const e of card.encoders || [])
    html += `<span class="group"><span class="label">E${e.ch}</span><span class="val">${num(e.angle)}</span></span>`;
  for (const a of card.analog || [])
    html += `<span class="group"><span class="label">A${a.ch}</span><span class="val">${num(a.volts, 3)} V ` +
            `<small>(${esc(a.raw === null ? '?' : a.raw)})</small></span></span>`;
  if (card.links) {
    const set = card.links.map((v, k) => (v === 0 ? '' : `<span class="val">D${k}=${num(v)}</span>`)).join('');
    html += `<span class="group links"><span class="label">links</span>${set || '<span class="val">all 0</span>'}</span>`;
  }
  if (card.problems.length) html += `<div class="problems">${card.problems.map(esc).join('; ')}</div>`;
  return html;
}

// Controls are made once per row so that what the technician typed survives updates.
function controls(ctl, card) {
  const td = document.createElement('td');
  td.className = 'controls';
  const channels = n => Array.from({length: n}, (_, k) => `<option>${k}</option>`).join('');
  if (card.motors) {
    td.innerHTML = `ch <select class="ch">${channels(card.motors.length)}</select>
      <input class="steps" type="number" value="100"> <button class="step">step</button>
      <button class="clr">clear</button>`;
    td.querySelector('.step').onclick = () => command(ctl, 'step',
        [card.slot, +td.querySelector('.ch').value, +td.querySelector('.steps').value]);
    td.querySelector('.clr').onclick = () => command(ctl, 'clrcnt', [card.slot, +td.querySelector('.ch').value]);
  } else if (card.cylinders) {
    td.innerHTML = `ch <select class="ch">${channels(card.cylinders.length)}</select>
      pos <select class="pos">${channels(16)}</select> <button class="dg">move</button>`;
    td.querySelector('.dg').onclick = () => command(ctl, 'dg',
        [card.slot, +td.querySelector('.ch').value, +td.querySelector('.pos').value]);
  }
  return td;
}

function section(ctl) {
  let sec = document.getElementById(`ctl-${ctl.index}`);
  if (!sec) {
    sec = document.createElement('section');
    sec.className = 'controller';
    sec.id = `ctl-${ctl.index}`;
    sec.innerHTML = `<h2><span class="name"></span><span class="badge"></span></h2><div class="problems"></div>
      <table><thead><tr><th>slot</th><th>card</th><th>state</th><th></th></tr></thead><tbody></tbody></table>`;
    view.appendChild(sec);
  }
  return sec;
}

function render(snapshot) {
  for (const ctl of snapshot.controllers) {
    const sec = section(ctl);
    sec.querySelector('.name').textContent = ctl.name;
    const badge = sec.querySelector('.badge');
    badge.textContent = ctl.online ? 'online' : 'offline';
    badge.className = 'badge' + (ctl.online ? '' : ' off');
    const kinds = Object.entries(ctl.problems).map(([k, n]) => `${k} ${n}`).join(', ');
    sec.querySelector('.problems').textContent = kinds ? 'received: ' + kinds +
        (ctl.recent.length ? ' (last: ' + ctl.recent[ctl.recent.length - 1] + ')' : '') : '';
    const body = sec.querySelector('tbody');
    for (const card of ctl.cards) {
      const id = `card-${ctl.index}-${card.slot}`;
      let row = document.getElementById(id);
      if (!row || row.dataset.type !== card.type) {
        const fresh = document.createElement('tr');
        fresh.id = id;
        fresh.dataset.type = card.type;
        fresh.innerHTML = '<td class="slot"></td><td class="type"></td><td class="data"></td>';
        fresh.appendChild(controls(ctl.index, card));
        if (row) row.replaceWith(fresh); else body.appendChild(fresh);
        row = fresh;
      }
      row.className = (card.overdue ? 'overdue ' : '') + (card.checksumOk ? '' : 'badsum');
      row.querySelector('.slot').textContent = card.slot;
      row.querySelector('.type').innerHTML = esc(card.type || '?') +
          (card.overdue ? '<span class="flag">overdue</span>' : '') +
          (card.checksumOk ? '' : '<span class="flag">bad checksum</span>');
      row.querySelector('.data').innerHTML = cardData(ctl.index, card);
    }
  }
}

document.addEventListener('click', e => {
  const lamp = e.target.closest('button.lamp');
  if (!lamp) return;
  command(+lamp.dataset.ctl, 'out', [+lamp.dataset.slot, +lamp.dataset.ch, lamp.classList.contains('on') ? 0 : 1]);
});

const events = new EventSource('/events');
events.onopen = () => { link.textContent = 'live'; link.className = 'badge'; };
events.onerror = () => { link.textContent = 'reconnecting'; link.className = 'badge off'; };
events.onmessage = e => render(JSON.parse(e.data));
