/*
 * Supplies the dashboard to the server as two texts: one HTML page with its styles and script
 * inside, and the chart library the page loads from /dashboard/chart.js. In the browser, refresh
 * fetches /dashboard/api at once and then every five seconds, and render redraws the charts, cards
 * and tables from that one JSON answer. The page keeps its chart objects between rounds and
 * replaces their data, while table rows are built anew. When a fetch or a redraw fails, the header
 * shows the error and the next round tries again.
 */
#include <cstddef>
#include <string>

#include "tracker/server.hpp"

namespace tracker {

namespace {

// Everything shown comes from players' devices, so the script only ever sets textContent.
constexpr const char* kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Hushvale tracker</title>
<style>
  body { font: 14px/1.4 "DejaVu Sans", sans-serif; margin: 0; background: #f4f1ec; color: #2b2622; }
  header { background: #4b3f72; color: #fff; padding: 14px 24px; display: flex; align-items: baseline; gap: 16px; }
  header h1 { font-size: 20px; margin: 0; }
  header span { opacity: .8; font-size: 12px; }
  main { padding: 16px 24px; display: grid; grid-template-columns: repeat(auto-fit, minmax(420px, 1fr)); gap: 16px; }
  section { background: #fff; border-radius: 8px; padding: 12px 16px; box-shadow: 0 1px 3px rgba(0,0,0,.12); overflow-x: auto; min-width: 0; }
  section.wide { grid-column: 1 / -1; }
  h2 { font-size: 15px; margin: 0 0 8px; color: #4b3f72; }
  .cards { display: flex; flex-wrap: wrap; gap: 10px; }
  .card { background: #efeaf7; border-radius: 6px; padding: 8px 12px; min-width: 110px; }
  .card b { display: block; font-size: 20px; }
  table { border-collapse: collapse; width: 100%; font-size: 13px; }
  th, td { text-align: left; padding: 3px 4px; border-bottom: 1px solid #eee; white-space: nowrap; }
  th { color: #6d6480; font-weight: 600; }
  td.num { text-align: right; font-variant-numeric: tabular-nums; }
  .bar { background: #8f7bd1; height: 10px; border-radius: 3px; min-width: 1px; }
  .bad { color: #b3261e; }
  .empty { color: #999; font-style: italic; }
  .chart { position: relative; height: 230px; }
</style>
<script src="/dashboard/chart.js"></script>
</head>
<body>
<header><h1>Hushvale tracker</h1><span id="updated">loading…</span></header>
<main>
  <section class="wide"><h2>Totals</h2><div class="cards" id="totals"></div></section>
  <section><h2>Daily active players</h2><div class="chart"><canvas id="chart-active"></canvas></div></section>
  <section><h2>Sessions per day</h2><div class="chart"><canvas id="chart-sessions"></canvas></div></section>
  <section><h2>Retention of each day's new players</h2><div class="chart"><canvas id="chart-retention"></canvas></div></section>
  <section><h2>Level funnel: players reaching and stopping at each step</h2><div class="chart"><canvas id="chart-funnel"></canvas></div></section>
  <section><h2>A/B groups side by side</h2><div class="chart"><canvas id="chart-groups"></canvas></div></section>
  <section><h2>Quality levels</h2><div class="chart"><canvas id="chart-quality"></canvas></div></section>
  <section><h2>Sessions per day (table)</h2><table id="days"></table></section>
  <section><h2>Level progress funnel</h2><table id="funnel"></table></section>
  <section><h2>Quality levels</h2><table id="quality"></table></section>
  <section class="wide"><h2>Players</h2><table id="players"></table></section>
  <section class="wide"><h2>Last requests</h2><table id="requests"></table></section>
</main>
<script>
"use strict";
function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}
function bar(value, max) {
  const outer = el("td"); const b = el("div", undefined, "bar");
  b.style.width = (max > 0 ? Math.round(160 * value / max) : 0) + "px";
  outer.appendChild(b); return outer;
}
function fill(id, head, rows, empty) {
  const t = document.getElementById(id); t.replaceChildren();
  const hr = el("tr"); head.forEach(h => hr.appendChild(el("th", h))); t.appendChild(hr);
  if (rows.length === 0) { const r = el("tr"); const c = el("td", empty, "empty"); c.colSpan = head.length; r.appendChild(c); t.appendChild(r); }
  rows.forEach(cells => { const r = el("tr"); cells.forEach(c => r.appendChild(c)); t.appendChild(r); });
}
function num(v) { return el("td", v, "num"); }
function time(ms) { return new Date(ms).toISOString().replace("T", " ").slice(0, 19); }
const charts = {};
const palette = ["#4b3f72", "#e07a5f", "#3d9970", "#f2a541", "#8f7bd1", "#5aa9e6"];
// Labels and numbers go to the chart library as data; it draws them on a canvas, never as markup.
function chart(id, type, labels, sets, yTitle) {
  if (typeof Chart === "undefined") return;
  const data = {labels: labels, datasets: sets.map((s, i) => Object.assign({backgroundColor: palette[i % palette.length],
    borderColor: palette[i % palette.length], borderWidth: type === "line" ? 2 : 0}, s))};
  if (charts[id]) { charts[id].data = data; charts[id].update("none"); return; }
  charts[id] = new Chart(document.getElementById(id), {type: type, data: data, options: {animation: false,
    maintainAspectRatio: false, plugins: {legend: {display: sets.length > 1}},
    scales: {y: {beginAtZero: true, title: {display: !!yTitle, text: yTitle || ""}}}}});
}
function percent(part, whole) { return whole > 0 ? Math.round(1000 * part / whole) / 10 : 0; }
function renderCharts(d) {
  const days = d.days.slice().reverse();
  chart("chart-active", "line", days.map(x => x.day), [{label: "players", data: days.map(x => x.players), fill: false}], "players");
  chart("chart-sessions", "bar", days.map(x => x.day), [{label: "sessions", data: days.map(x => x.sessions)}], "sessions");
  const cohorts = d.cohorts.slice().reverse();
  chart("chart-retention", "bar", cohorts.map(x => x.day + " (" + x.players + ")"), [
    {label: "day 1", data: cohorts.map(x => percent(x.day1, x.players))},
    {label: "day 3", data: cohorts.map(x => percent(x.day3, x.players))},
    {label: "day 7", data: cohorts.map(x => percent(x.day7, x.players))}], "% of the day's new players");
  chart("chart-funnel", "bar", d.funnel.map(x => x.stepName), [
    {label: "reached", data: d.funnel.map(x => x.players)},
    {label: "stopped here", data: d.funnel.map(x => x.stopped)}], "players");
  chart("chart-groups", "bar", d.groups.map(x => x.abTestId ? "test " + x.abTestId + " group " + x.abTestGroup + " (" + x.players + ")" : "no test (" + x.players + ")"), [
    {label: "levels won, %", data: d.groups.map(x => percent(x.levelsWon, x.levelsPlayed))},
    {label: "session length, s", data: d.groups.map(x => x.sessions > 0 ? Math.round(x.sessionSeconds / x.sessions) : 0)}]);
  chart("chart-quality", "bar", d.quality.map(x => "level " + x.qualitySetting), [
    {label: "reports", data: d.quality.map(x => x.reports)}], "reports");
}
function render(d) {
  renderCharts(d);
  const totals = document.getElementById("totals"); totals.replaceChildren();
  const names = {players: "players", sessionEntries: "session entries", confirmedKeys: "confirmed keys",
    legacySessions: "legacy sessions", progressRecords: "progress records", payments: "payments",
    performanceReports: "performance reports"};
  Object.keys(names).forEach(k => { const c = el("div", undefined, "card"); c.appendChild(el("b", d.totals[k])); c.appendChild(el("span", names[k])); totals.appendChild(c); });
  const maxSec = Math.max(0, ...d.days.map(x => x.foregroundSeconds));
  fill("days", ["day", "players", "sessions", "foreground s", ""],
    d.days.map(x => [el("td", x.day), num(x.players), num(x.sessions), num(x.foregroundSeconds), bar(x.foregroundSeconds, maxSec)]),
    "no sessions yet");
  const maxPlayers = Math.max(0, ...d.funnel.map(x => x.players));
  fill("funnel", ["step", "players", "won", "lost", "seconds", ""],
    d.funnel.map(x => [el("td", x.stepName), num(x.players), num(x.successes), num(x.failures), num(x.seconds), bar(x.players, maxPlayers)]),
    "no progress yet");
  fill("quality", ["level", "reports", "initial fps", "final fps"],
    d.quality.map(x => [num(x.qualitySetting), num(x.reports), num(x.avgInitialFps.toFixed(1)), num(x.avgFinalFps.toFixed(1))]),
    "no performance reports yet");
  fill("players", ["player id", "device", "last seen", "version", "A/B"],
    d.players.map(x => [el("td", x.id), el("td", x.deviceId.length > 20 ? x.deviceId.slice(0, 20) + "…" : x.deviceId),
      el("td", time(x.lastSeen)), el("td", x.clientVersion), el("td", x.abTestId ? x.abTestId + "/" + x.abTestGroup : "–")]),
    "no players yet");
  fill("requests", ["time", "endpoint", "status", "code", "error"],
    d.requests.slice(0, 25).map(x => [el("td", time(x.at)), el("td", x.endpoint),
      el("td", x.status === 0 ? "held" : x.status, x.status === 200 ? "num" : "num bad"),
      el("td", x.serverReturnCode, x.serverReturnCode === 0 ? "num" : "num bad"), el("td", x.error)]),
    "no requests yet");
  document.getElementById("updated").textContent = "updated " + time(Date.now()) + " UTC";
}
async function refresh() {
  try {
    const r = await fetch("/dashboard/api", {cache: "no-store"});
    render(await r.json());
  } catch (e) {
    document.getElementById("updated").textContent = "cannot reach the tracker: " + e;
  }
}
refresh();
setInterval(refresh, 5000);
</script>
</body>
</html>
)html";

}  // namespace

// Hands out the page held in kPage, which is the same for every visitor because the figures come
// later from /dashboard/api. The script reads the lists days, cohorts, funnel, groups, quality,
// players and requests and the object totals from that answer, so renaming one there means
// changing the script too; a list that is absent throws in render and shows as an error in the
// header. If the chart library did not load, chart returns early and the tables still appear.
const std::string& DashboardPage() {
    // Copied from the literal once, on the first call; the language makes that first call
    // thread-safe, so worker threads may arrive together. The literal ends at the first closing
    // parenthesis followed by html and a double quote, so the page text must not contain that
    // sequence. Its length is found by searching for a zero byte, so the page must not hold one
    // either.
    static const std::string page = kPage;
    // The reference stays valid until the program's static objects are destroyed, so callers need
    // no copy of their own. The page shortens as it draws: percent(1, 3) rounds 333.3 to 333 and
    // gives 33.3, a table bar is at most 160 pixels wide, and the request table takes the first 25
    // entries.
    return page;
}

// Defined in another translation unit. The explicit extern matters, since a const object at
// namespace scope would otherwise be private to this file and the definition would not be found.
// Both declarations sit inside the tracker namespace but outside the unnamed one, so the
// definitions have to be in tracker as well.
extern const unsigned char kChartScript[];
// The array is declared without a bound, so sizeof cannot be applied to it here and the length has
// to come as a separate object. The two must agree: a size that is too large would make
// ChartScript read past the end of the array, and one that is too small would cut the script
// short.
extern const std::size_t kChartScript_size;

// Gives the chart library's source as text, in the same way as DashboardPage: built on the first
// call, shared by reference afterwards. The page loads it in its head without defer, so it has run
// before the script in the body makes its first chart.
const std::string& ChartScript() {
    // The length is passed explicitly, so the bytes need no closing zero and a zero among them
    // would not end the text. The cast is needed because the array holds unsigned char while
    // std::string takes char; reading the bytes through a char pointer is allowed by the language.
    static const std::string script(reinterpret_cast<const char*>(kChartScript), kChartScript_size);
    return script;
}

}  // namespace tracker
