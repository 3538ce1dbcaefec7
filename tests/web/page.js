// The pages dictorn writes for a quote file of short lines without markup,
// byte for byte, as the web server tests expect them.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const header = 'Content-type: text/html\n\n';
const builtInHead =
  '<HTML><HEAD>\n<TITLE>DICTORN32 V2.0.00</TITLE>\n</HEAD><body>' +
  '<h1>DICTORN32 V2.0.00</h1><br>\n';
const defaultAddress = '/cgi-bin/dictorn32.exe';

// Each is shown as the indent, the line, "\n" and "<br>\n".
const quotes = [
  'A stitch in time saves nine.',
  'Still waters run deep.',
  'Many hands make light work.',
  'Where there is a will, there is a way.',
  'Look before you leap.',
  'Fortune favours the bold.',
  'A rolling stone gathers no moss.',
  'The early bird catches the worm.',
  'Every cloud has a silver lining.',
  'Practice makes perfect.',
];
const quoteFile = quotes.map((line) => line + '\n').join('');

// The footer up to the tail, as the C++ tests expect it too.
const footerTemplate = fs.readFileSync(path.join(__dirname, '..', 'expected_footer.html'), 'latin1');

function footer(address, another, previous, next) {
  const fields = { address, another, previous, next };
  return footerTemplate.replace(/\{(address|another|previous|next)\}/g, (_, name) => String(fields[name]));
}

// The body of a page of quote n of `lines` (the quotes above unless given):
// what the program writes after its header.
function pageBody(n, another, frame = {}) {
  const lines = frame.quotes ?? quotes;
  const count = lines.length;
  const previous = n === 0 ? count - 1 : n - 1;
  const next = n === count - 1 ? 0 : n + 1;
  return (
    (frame.head ?? builtInHead) +
    '\n<font size="3" face="Palatino Linotype,Palatino,Times">' +
    '<div align="left">\n' +
    `  ${lines[n]}\n<br>\n` +
    footer(frame.address ?? defaultAddress, another, previous, next) +
    (frame.tail ?? '</body>')
  );
}

// The "Another Quote..." number: drawn from the clock unless daily=, so it
// is read off the page.
function anotherNumber(body) {
  const match = /value="(\d+)"/.exec(body);
  assert.ok(match, 'no "Another Quote..." form');
  return Number(match[1]);
}

// The quote of the day and its "Another Quote..." number: the first two
// draws of state * 214013 + 2531011 (bits 16..30) seeded with the day.
function dayDraws(day, count) {
  let state = day >>> 0;
  const draws = [];
  for (let i = 0; i < 2; ++i) {
    state = (Math.imul(state, 214013) + 2531011) >>> 0;
    draws.push((state >>> 16) & 0x7fff);
  }
  return draws.map((draw) => Math.floor((draw * count) / 32768));
}

const today = () => Math.floor(Date.now() / 86400000);

module.exports = {
  header,
  builtInHead,
  defaultAddress,
  quotes,
  quoteFile,
  pageBody,
  anotherNumber,
  dayDraws,
  today,
};
