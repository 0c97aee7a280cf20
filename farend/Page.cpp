/*
 * Holds the far-end page as one raw string literal: markup, style and a script. The script follows
 * the tester over a server-sent event stream at the relative path "events" and fetches spoken
 * numbers from "sound/<n>.wav". Because the paths are relative, they resolve under the "/<token>/"
 * prefix the page itself is served from. Each message carries the whole state and is drawn in
 * full, so a message that is lost is made good by the next one. The `opened` flag lets the script
 * tell a link that dropped apart from a PC that was never reached.
 */
#include "farend/Page.h"

namespace farend {

// render rebuilds the wire strip only when the count changes, and it counts found wires only
// within 1..count. A number is played only when it differs from the one last shown, and only after
// the button has created the audio context, because browsers start audio only on a user gesture.
// Decoded sounds are cached per number, and a failed fetch stays silent. Each message or ping
// restarts a 15-second watchdog. On silence or a stream error the stream is closed and the number
// cleared, and a new connection is tried one second later.
const std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Прозвонка кабеля</title>
<style>
  * { box-sizing: border-box; }
  html, body { margin: 0; height: 100%; background: #d4d0c8; color: #000;
    font-family: Tahoma, "DejaVu Sans", Arial, sans-serif; }
  body { display: flex; flex-direction: column; padding: 2vmin; gap: 2vmin; }
  #top { display: flex; flex-wrap: wrap; align-items: center; gap: 2vmin; font-size: 5vmin; }
  #count { font-weight: bold; flex: 1 1 auto; }
  #status { color: #000; font-size: 6vmin; min-width: 1em; }
  #main { flex: 1 1 auto; display: flex; gap: 2vmin; min-height: 0; }
  #numberBox { position: relative; flex: 1 1 60%; display: flex; align-items: center;
    justify-content: center; background: #d4d0c8; border: 2px outset #fff; min-height: 40vmin;
    overflow: hidden; }
  #number { color: #f00; font-weight: bold; font-style: italic; font-size: min(62vmin, 30vw);
    line-height: 1; font-family: "DejaVu Sans Condensed", Tahoma, sans-serif; }
  #notice { position: absolute; left: 2vmin; top: 40%; color: #00f; font-weight: bold;
    font-style: italic; font-size: 6vmin; }
  #side { flex: 1 1 40%; display: flex; flex-direction: column; gap: 2vmin; font-size: 5vmin; }
  #strip { display: flex; flex-wrap: wrap; gap: 1vmin; }
  .wire { min-width: 9vmin; padding: 0.5vmin; text-align: center; font-size: 4.5vmin;
    border: 1px solid #808080; background: #eee; color: #888; }
  .wire.found { background: #2e8b57; color: #fff; font-weight: bold; }
  .wire.joined { background: #ff8c00; color: #000; }
  #joined { color: #b34700; font-weight: bold; }
  #line { font-weight: bold; }
  #line.gone, #over { color: #fff; background: #b00; padding: 1vmin 2vmin; }
  #sound { font-size: 6vmin; padding: 2vmin; }
  [hidden] { display: none !important; }
  @media (orientation: portrait) {
    #main { flex-direction: column; }
    #numberBox { flex: 0 0 auto; height: 42vh; }
    #number { font-size: min(60vw, 38vh); }
  }
</style>
</head>
<body>
<div id="top">
  <span id="count">Прозвонка кабеля</span>
  <span id="status"></span>
  <button id="sound" type="button">Включить звук</button>
</div>
<div id="main">
  <div id="numberBox"><span id="number"></span><span id="notice" hidden></span></div>
  <div id="side">
    <div id="line">Подключение к ПК…</div>
    <div id="over" hidden></div>
    <div id="foundText"></div>
    <div id="strip"></div>
    <div id="missing"></div>
    <div id="joined" hidden></div>
    <div id="pcSound"></div>
  </div>
</div>
<script>
"use strict";
const $ = (id) => document.getElementById(id);
let state = null, shown = "", audio = null, sounds = new Map(), opened = false, over = false;
let source = null, watchdog = 0, retry = 0;

function list(wires) { return wires.join(", "); }

function render(s) {
  $("count").textContent = s.counted ? "Прозвонка кабеля из " + s.count + " проводников"
                                     : "Прозвонка кабеля";
  $("number").textContent = s.number;
  $("status").textContent = s.status;
  $("notice").textContent = s.notice;
  $("notice").hidden = s.notice === "";
  $("pcSound").textContent = s.sound ? "Звук на ПК включён" : "Звук на ПК отключён";
  const strip = $("strip");
  if (strip.childElementCount !== s.count) {
    strip.textContent = "";
    for (let w = 1; w <= s.count; ++w) {
      const cell = document.createElement("span");
      cell.className = "wire";
      cell.textContent = w;
      cell.dataset.wire = w;
      strip.appendChild(cell);
    }
  }
  const found = new Set(s.found), joined = new Set(s.joined);
  const missing = [];
  for (const cell of strip.children) {
    const w = Number(cell.dataset.wire);
    cell.classList.toggle("found", found.has(w));
    cell.classList.toggle("joined", joined.has(w));
    if (!found.has(w)) missing.push(w);
  }
  const inRange = s.found.filter((w) => w >= 1 && w <= s.count).length;
  $("foundText").textContent = s.counted ? "Найдено " + inRange + " из " + s.count : "";
  $("missing").textContent = s.counted && missing.length
      ? "Не найдены (щуп их не касался или обрыв): " + list(missing) : "";
  $("joined").hidden = s.joined.length < 2;
  $("joined").textContent = "Соединены: " + list(s.joined) +
      " (замкнуты между собой или щуп касается сразу всех)";
  over = s.over;
  $("over").hidden = !s.over;
  $("over").textContent = s.error ? "Проверка окончена: " + s.error : "Проверка окончена";
  if (s.number !== "" && s.number !== shown) play(s.number);
  shown = s.number;
}

function play(n) {
  if (!audio) return;
  const start = (buffer) => {
    const node = audio.createBufferSource();
    node.buffer = buffer;
    node.connect(audio.destination);
    node.start();
  };
  if (sounds.has(n)) return start(sounds.get(n));
  fetch("sound/" + n + ".wav").then((r) => r.ok ? r.arrayBuffer() : Promise.reject(r.status))
      .then((bytes) => audio.decodeAudioData(bytes))
      .then((buffer) => { sounds.set(n, buffer); start(buffer); })
      .catch(() => {});
}

$("sound").addEventListener("click", () => {
  if (!audio) {
    audio = new (window.AudioContext || window.webkitAudioContext)();
  }
  audio.resume();
  $("sound").textContent = "Звук включён";
  $("sound").disabled = true;
});

function line(text, gone) {
  $("line").textContent = text;
  $("line").classList.toggle("gone", gone);
}

function alive() {
  clearTimeout(watchdog);
  watchdog = setTimeout(() => lost(), 15000);
}

function lost() {
  clearTimeout(watchdog);
  if (source) source.close();
  source = null;
  $("number").textContent = "";
  shown = "";
  if (opened) {
    line("Связь с ПК прервана, подключаюсь снова…", false);
  } else {
    line(over ? "ПК недоступен: программа закрыта"
              : "ПК недоступен: программа закрыта или нет сети", true);
  }
  opened = false;
  clearTimeout(retry);
  retry = setTimeout(connect, 1000);
}

function connect() {
  source = new EventSource("events");
  source.onopen = () => { opened = true; line("Связь с ПК есть", false); alive(); };
  source.onmessage = (e) => { alive(); state = JSON.parse(e.data); render(state); };
  source.addEventListener("ping", alive);
  source.onerror = lost;
}

connect();
</script>
</body>
</html>
)PAGE";

}  // namespace farend
