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

// The quote of the day and its "Another Quote..." number, written out here
// so that the tests do not lean on the program's own code. All arithmetic is
// unsigned 32-bit.
function mix32(value) {
  let v = value >>> 0;
  v = Math.imul(v ^ (v >>> 16), 0x85ebca6b) >>> 0;
  v = Math.imul(v ^ (v >>> 13), 0xc2b2ae35) >>> 0;
  return (v ^ (v >>> 16)) >>> 0;
}

// Position `x` of 0 .. n - 1 in the order `key` chooses: four Feistel rounds
// over two halves of h bits (4^h >= n), repeated until below n.
function shuffle(x, n, key) {
  let h = 1;
  while (4 ** h < n) {
    ++h;
  }
  const mask = 2 ** h - 1;
  let v = x;
  do {
    let left = Math.floor(v / 2 ** h);
    let right = v & mask;
    for (let round = 0; round < 4; ++round) {
      const mixed =
        mix32(right + key + Math.imul(round, 0x9e3779b9)) & mask;
      [left, right] = [right, (left ^ mixed) >>> 0];
    }
    v = left * 2 ** h + right;
  } while (v >= n);
  return v;
}

// Days run in cycles of `count`, each showing every quote once; the
// "Another Quote..." number is the first draw of state * 214013 + 2531011
// (bits 16..30) seeded with the mixed day (one draw: up to 32,768 quotes).
function dayDraws(day, count) {
  const cycle = Math.floor(day / count);
  const quote = shuffle(day - cycle * count, count, mix32(cycle));
  const state = (Math.imul(mix32(day), 214013) + 2531011) >>> 0;
  return [quote, Math.floor((((state >>> 16) & 0x7fff) * count) / 32768)];
}

// A quote's id as docs/api.md defines it: FNV-1a (64 bits) of the line as
// stored (`line`: its bytes, or a string written as UTF-8), 16 lowercase
// hexadecimal digits.
function quoteId(line) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.isBuffer(line) ? line : Buffer.from(line)) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return hash.toString(16).padStart(16, '0');
}

// A collection's salt for its own daily orders: FNV-1a (64 bits) of its
// name, the halves folded by exclusive or; the main file's is 0.
function collectionSalt(name) {
  let hash = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(name)) {
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return Number((hash ^ (hash >> 32n)) & 0xffffffffn);
}

// Where `day` stands in its cycle of `count` days, and the cycle's key, in
// the order `salt` gives: the day's quote is shuffle(place, count, key).
function dayPlace(day, count, salt = 0) {
  const cycle = Math.floor(day / count);
  return { place: day - cycle * count, key: mix32((cycle ^ salt) >>> 0) };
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
  dayPlace,
  collectionSalt,
  quoteId,
  shuffle,
  today,
};
