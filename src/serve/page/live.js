// The live page and its overlay: every station's match from /state, then each event from /events as it
// comes. Every text from the network, the lookup tools or the keyboard is set with textContent, never
// as markup.
'use strict';
(function () {
  const chinese = document.documentElement.lang.startsWith('zh');
  const W = chinese ? {
    title: '实时比赛', connecting: '正在连接…', live: '实时', lost: '连接已断开，正在重新连接…',
    waiting: '等待比赛…', noMatch: '没有进行中的比赛', station: '站点', opponent: '对手或服务器',
    location: '位置', operator: '网络运营商', duration: '已进行', latency: '延迟', loss: '丢包率',
    serverMatches: '服务器上的比赛', typed: '输入的信息', lastMatch: '上一场', matches: '本次运行的比赛',
    noMatches: '还没有结束的比赛。', time: '开始时间', mode: '模式', id: '对手ID', median: '延迟中位数',
    logged: '记录', yes: '已记录', no: '未记录', score: '比分', bars: '信号格', latencyChart: '延迟（毫秒），最近几分钟',
    lossChart: '丢包率（%），每次报告', unknown: '/', failed: '次探测失败', hidden: '已隐藏',
    modes: {peer_to_peer: '点对点', relayed: '服务器转发', bad_server: '不良服务器', none: '无'},
  } : {
    title: 'Live matches', connecting: 'Connecting…', live: 'Live', lost: 'Connection lost, reconnecting…',
    waiting: 'Waiting for a match…', noMatch: 'No match on', station: 'Station', opponent: 'Opponent or server',
    location: 'Location', operator: 'Network', duration: 'Running for', latency: 'Latency', loss: 'Loss',
    serverMatches: 'Matches on the server', typed: 'Typed', lastMatch: 'Last match', matches: "This run's matches",
    noMatches: 'No match has ended yet.', time: 'Start', mode: 'Mode', id: 'ID', median: 'Median latency',
    logged: 'Logged', yes: 'logged', no: 'not logged', score: 'Score', bars: 'Bars', latencyChart: 'Latency (ms), the last minutes',
    lossChart: 'Loss (%), each report', unknown: '/', failed: 'failed probes', hidden: 'hidden',
    modes: {peer_to_peer: 'peer-to-peer', relayed: 'relayed by a server', bad_server: 'bad server', none: 'none'},
  };
  const overlay = document.body.classList.contains('overlay');
  const kLatencyPoints = 300;
  const kLossPoints = 120;
  const kMatchesShown = 200;
  const kSilentMs = 40000;  // the server writes at least every 15 s

  let stations = new Map();
  let matches = [];
  let current = '';  // the station of events that name none: the latest announcement's
  let lastId = 0;
  let source = null;
  let heard = 0;
  let drawPending = false;

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  }

  function svg(tag, attributes) {
    const made = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const name in attributes) made.setAttribute(name, String(attributes[name]));
    return made;
  }

  function freshStation() {
    return {announced: null, scan: null, latency: [], loss: [], latest: null, lastLoss: null, failed: 0, ended: null, typed: null};
  }

  function stationOf(key) {
    let station = stations.get(key);
    if (!station) {
      station = freshStation();
      stations.set(key, station);
    }
    return station;
  }

  function keep(list, item, most) {
    list.push(item);
    if (list.length > most) list.splice(0, list.length - most);
  }

  // The console's latency dot bands: 25, 50, 75, 100, 150, 200, 300 and 400 ms.
  function band(ms) {
    const limits = [25, 50, 75, 100, 150, 200, 300, 400];
    let index = 0;
    while (index < limits.length && ms >= limits[index]) ++index;
    return 'band b' + index;
  }

  function take(event, key) {
    if (!event || typeof event.type !== 'string') return;
    // An event of a station names it by its address: the card's key, whether the event came from /state
    // (whose entries are keyed by the station's name when it has one) or from the stream.
    if (typeof event.station === 'string') key = event.station;
    else if (key === undefined) key = event.type === 'match_announced' ? String(event.local_address) : current;
    if (event.type === 'match_announced') current = key;
    if (event.type === 'match_end') {
      matches.unshift(event);
      if (matches.length > kMatchesShown) matches.length = kMatchesShown;
    }
    if (key === '' && event.type !== 'match_announced') return;
    const station = stationOf(key);
    if (typeof event.station_name === 'string') station.name = event.station_name;
    switch (event.type) {
      case 'match_announced': {
        const name = station.name;
        const ended = station.ended;
        Object.assign(station, freshStation(), {announced: event, name: name, ended: ended});
        break;
      }
      case 'peer_latency':
      case 'latency_sample':
      case 'probe':
      case 'server_latency':
        if (typeof event.latency_ms === 'number') {
          station.latest = event.latency_ms;
          if (event.type !== 'server_latency') keep(station.latency, {time: Date.parse(event.time), ms: event.latency_ms}, kLatencyPoints);
        }
        break;
      case 'probe_failed':
        ++station.failed;
        keep(station.latency, {time: Date.parse(event.time), failed: true}, kLatencyPoints);
        break;
      case 'loss_report':
        station.lastLoss = event.loss_percent;
        keep(station.loss, {time: Date.parse(event.time), percent: event.loss_percent}, kLossPoints);
        break;
      case 'scan_result':
        station.scan = event;
        break;
      case 'player_answers':
        station.typed = event;
        break;
      case 'match_end':
        station.announced = null;
        station.ended = event;
        break;
    }
  }

  function redraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      if (overlay) drawOverlay(); else drawPage();
    });
  }

  function duration(fromMs) {
    const seconds = Math.max(0, Math.floor((Date.now() - fromMs) / 1000));
    const minutes = Math.floor(seconds / 60);
    return minutes + ':' + String(seconds % 60).padStart(2, '0');
  }

  function operatorText(networkOperator) {
    if (!networkOperator || typeof networkOperator.asn !== 'number') return W.unknown;
    return 'AS' + networkOperator.asn + (networkOperator.name ? ' ' + networkOperator.name : '');
  }

  function addressText(address, port) {
    if (address === 'hidden') return W.hidden;
    const text = String(address);
    const shown = text.includes(':') ? '[' + text + ']' : text;
    return typeof port === 'number' ? shown + ':' + port : shown;
  }

  function modeWord(mode) { return W.modes[mode] || W.modes.none; }

  // A small line chart of values over time (null values are failures, drawn as red ticks).
  function chart(points, value, label, upper) {
    const figure = element('figure', 'chart-figure');
    figure.appendChild(element('figcaption', 'chart-label', label));
    const width = 300;
    const height = 60;
    const drawing = svg('svg', {class: 'chart', viewBox: '0 0 ' + width + ' ' + height, preserveAspectRatio: 'none', role: 'img'});
    drawing.appendChild(svg('rect', {class: 'plot', x: 0, y: 0, width: width, height: height}));
    const measured = points.filter((p) => value(p) !== null);
    const top = Math.max(upper, ...measured.map(value));
    const count = points.length;
    const x = (i) => count <= 1 ? width : (i * width) / (count - 1);
    const y = (v) => height - 2 - (v / top) * (height - 6);
    const line = [];
    points.forEach((p, i) => {
      const v = value(p);
      if (v === null) drawing.appendChild(svg('line', {class: 'failed', x1: x(i), x2: x(i), y1: 0, y2: 8}));
      else line.push(x(i).toFixed(1) + ',' + y(v).toFixed(1));
    });
    if (line.length > 0) drawing.appendChild(svg('polyline', {class: 'line', points: line.join(' ')}));
    const scale = svg('text', {x: 3, y: 10});
    scale.textContent = String(Math.round(top));
    drawing.appendChild(scale);
    figure.appendChild(drawing);
    return figure;
  }

  function row(list, term, detail) {
    list.appendChild(element('dt', '', term));
    list.appendChild(element('dd', '', detail));
  }

  function typedText(ended) {
    return ended.opponent_name + ' · ' + W.score + ' ' + ended.goals + ':' + ended.conceded + ' · ' + W.bars + ' ' + ended.bars;
  }

  function card(key, station) {
    const made = element('article', 'card');
    made.dataset.station = key;
    const head = element('h2');
    head.appendChild(element('span', 'station', station.name ? station.name + ' (' + key + ')' : key));
    const match = station.announced;
    const mode = match ? String(match.mode) : 'none';
    head.appendChild(element('span', 'mode ' + (W.modes[mode] ? mode : 'none'), modeWord(mode)));
    made.appendChild(head);
    if (!match) {
      made.appendChild(element('p', 'idle', W.noMatch));
      if (station.ended) {
        const list = element('dl');
        row(list, W.lastMatch, modeWord(station.ended.mode) + ' · ' + addressText(station.ended.opponent_address, station.ended.opponent_port));
        row(list, W.typed, typedText(station.ended));
        made.appendChild(list);
      }
      return made;
    }
    const list = element('dl');
    row(list, W.opponent, addressText(match.opponent_address, match.opponent_port));
    row(list, W.location, match.location || W.unknown);
    row(list, W.operator, operatorText(match.operator));
    const running = element('dd', 'duration', duration(Date.parse(match.time)));
    running.dataset.since = String(Date.parse(match.time));
    list.appendChild(element('dt', '', W.duration));
    list.appendChild(running);
    if (station.scan) row(list, W.serverMatches, station.scan.open_count);
    if (station.failed > 0) row(list, W.latency, station.failed + ' ' + W.failed);
    if (station.typed) row(list, W.typed, typedText(station.typed));
    made.appendChild(list);
    const figures = element('div', 'figures');
    const latency = element('span', 'figure latency' + (station.latest !== null ? ' ' + band(station.latest) : ''));
    latency.appendChild(document.createTextNode(station.latest !== null ? String(station.latest) : '–'));
    latency.appendChild(element('small', '', 'ms'));
    figures.appendChild(latency);
    const loss = element('span', 'figure loss');
    loss.appendChild(document.createTextNode(station.lastLoss !== null ? String(station.lastLoss) : '–'));
    loss.appendChild(element('small', '', '% ' + W.loss));
    figures.appendChild(loss);
    made.appendChild(figures);
    made.appendChild(chart(station.latency, (p) => p.failed ? null : p.ms, W.latencyChart, 100));
    made.appendChild(chart(station.loss, (p) => p.percent, W.lossChart, 5));
    return made;
  }

  function startTime(match) {
    const ended = Date.parse(match.time);
    const seconds = match.summary && typeof match.summary.duration_s === 'number' ? match.summary.duration_s : 0;
    const start = new Date(ended - seconds * 1000);
    return start.toLocaleString(chinese ? 'zh-CN' : undefined, {month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit'});
  }

  function matchTable() {
    if (matches.length === 0) return element('p', 'note', W.noMatches);
    // The station's column only once the events name stations.
    const withStations = matches.some((match) => typeof match.station === 'string');
    const table = element('table', 'matches live-matches' + (withStations ? ' stations' : ''));
    const headings = [W.time, W.station, W.mode, W.opponent, W.location, W.id, W.median, W.loss, W.logged];
    const head = element('thead');
    const headRow = element('tr');
    headings.forEach((heading, i) => {
      if (i !== 1 || withStations) headRow.appendChild(element('th', '', heading));
    });
    head.appendChild(headRow);
    table.appendChild(head);
    const body = element('tbody');
    for (const match of matches) {
      const line = element('tr');
      const summary = match.summary || {};
      const cells = [
        startTime(match),
        typeof match.station_name === 'string' ? match.station_name : (typeof match.station === 'string' ? match.station : ''),
        modeWord(match.mode),
        addressText(match.opponent_address, match.opponent_port),
        match.location || W.unknown,
        match.opponent_name,
        typeof summary.median_ms === 'number' ? summary.median_ms + ' ms' : '–',
        typeof summary.loss_percent === 'number' ? summary.loss_percent + '%' : '–',
        match.logged ? W.yes : W.no,
      ];
      cells.forEach((text, i) => {
        if (i === 1 && !withStations) return;
        const cell = element('td', i >= 6 && i <= 7 ? 'n' : '', text);
        cell.dataset.label = headings[i];
        line.appendChild(cell);
      });
      body.appendChild(line);
    }
    table.appendChild(body);
    return table;
  }

  function drawPage() {
    document.title = W.title + ' · VantorOpponent';
    document.getElementById('title').textContent = W.title;
    document.getElementById('matches-heading').textContent = W.matches;
    const cards = document.getElementById('stations');
    const made = [];
    for (const [key, station] of stations) made.push(card(key, station));
    if (made.length === 0) made.push(element('p', 'idle', W.waiting));
    cards.replaceChildren(...made);
    const holder = element('div', 'scroll');
    holder.appendChild(matchTable());
    document.getElementById('matches').replaceChildren(holder);
  }

  // The overlay: the match on (the latest announced when several are), in one line.
  function drawOverlay() {
    const box = document.getElementById('overlay');
    let shown = null;
    for (const station of stations.values()) if (station.announced && (!shown || station.announced.time >= shown.announced.time)) shown = station;
    if (!shown) {
      box.replaceChildren();
      return;
    }
    const parts = [element('span', 'mode-word', modeWord(shown.announced.mode))];
    const latency = element('span', shown.latest !== null ? band(shown.latest) : '', shown.latest !== null ? shown.latest + ' ms' : '– ms');
    parts.push(latency);
    parts.push(element('span', '', (shown.lastLoss !== null ? shown.lastLoss : '–') + '% ' + W.loss));
    parts.push(element('span', '', shown.announced.location || W.unknown));
    box.replaceChildren(...parts);
  }

  function say(state, text) {
    const status = document.getElementById('connection');
    if (!status) return;
    status.className = 'connection ' + state;
    status.textContent = text;
  }

  function lost() {
    say('lost', W.lost);
  }

  function loadState() {
    fetch('/state', {cache: 'no-store', credentials: 'same-origin'})
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return response.json();
      })
      .then((state) => {
        stations = new Map();
        matches = [];
        current = '';
        for (const entry of state.stations || []) {
          for (const event of entry.events || []) take(event, String(entry.station));
          current = String(entry.station);
        }
        matches = (state.matches || []).slice(0, kMatchesShown);
        lastId = Number(state.last_event_id) || 0;
        redraw();
        listen();
      })
      .catch(() => {
        lost();
        setTimeout(loadState, 2000);
      });
  }

  function listen() {
    if (source) source.close();
    source = new EventSource('/events?after=' + lastId);
    heard = Date.now();
    source.onopen = () => {
      heard = Date.now();
      say('live', W.live);
    };
    source.onmessage = (message) => {
      heard = Date.now();
      if (message.lastEventId) lastId = Number(message.lastEventId) || lastId;
      try {
        take(JSON.parse(message.data));
      } catch (error) {
        return;
      }
      redraw();
    };
    source.addEventListener('alive', () => {
      heard = Date.now();
    });
    // Further behind than the server keeps: start again from its snapshot.
    source.addEventListener('reset', () => {
      source.close();
      source = null;
      loadState();
    });
    source.onerror = () => {
      lost();
      // A refused or ended stream is not taken up again by the browser: the page does it.
      if (source && source.readyState === EventSource.CLOSED) {
        source = null;
        setTimeout(loadState, 2000);
      }
    };
  }

  // Once a second: the durations, and a stream that has gone quiet for longer than the server allows.
  setInterval(() => {
    for (const cell of document.querySelectorAll('.duration')) cell.textContent = duration(Number(cell.dataset.since));
    if (source && Date.now() - heard > kSilentMs) {
      lost();
      source.close();
      source = null;
      loadState();
    }
  }, 1000);

  say('connecting', W.connecting);
  if (!overlay) drawPage();
  loadState();
})();
