// A reader clicking through the quotes: headless Chromium, driven by
// playwright-core, against dictorn behind the tests' own lighttpd. The
// screenshots it leaves in WEB_ARTIFACTS: page.png, page-<charset>.png for
// each shipped head, widget.png.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { makeRoot, installProgram, startServer, get } = require('./server.js');
const { dayDraws } = require('./page.js');

// Each quote names its number, so the page shows which one it is.
const quotes = [
  'Quote 0: A stitch in time saves nine. ` Old proverb',
  'Quote 1: Still waters run deep.',
  'Quote 2: Many hands make light work.^(and short meetings)',
  'Quote 3: Look before you leap -- then leap. ` Anonymous',
  '`Quote 4:  a  preformatted  line',
  'Quote 5: The early bird catches the worm; the second mouse gets the cheese.',
  'Quote 6: Every cloud has a silver lining.',
  'Quote 7: Practice makes perfect.',
];
const lastQuote = quotes.length - 1;

// One accented quote under each shipped head template, its file in the
// character set that head declares. Under the Windows-1252 head "--" is the
// dash (the program writes byte 0x97); a UTF-8 file has the dash as it is.
// The Windows-1252 file is written as Latin-1, which has the same bytes for
// these letters.
const shared = path.join(__dirname, '..', '..', 'share');
const accented = 'Café crème, déjà vu — naïve façade.';
const accentedAuthor = 'Señor Ñandú';
const heads = [
  {
    head: 'dictorn32head.htm',
    charset: 'windows-1252',
    quotes: Buffer.from('Café crème, déjà vu -- naïve façade. ` Señor Ñandú\n', 'latin1'),
  },
  {
    head: 'dictorn32head-utf8.htm',
    charset: 'UTF-8',
    quotes: Buffer.from('Café crème, déjà vu — naïve façade. ` Señor Ñandú\n', 'utf8'),
  },
  // Under the UTF-8 head the program writes every quote in UTF-8: "--" as
  // the dash, and a line in Windows-1252 (quote 1, written as Latin-1)
  // read as such, as the API reads it.
  {
    name: 'mixed',
    head: 'dictorn32head-utf8.htm',
    charset: 'UTF-8',
    quotes: Buffer.concat([
      Buffer.from('Café crème, déjà vu -- naïve façade. ` Señor Ñandú\n', 'utf8'),
      Buffer.from('Café crème, déjà vu -- naïve façade. ` Señor Ñandú\n', 'latin1'),
    ]),
  },
];
const headUrl = (head) => `/cgi-bin/${head.name || head.charset}/dictorn32.exe`;

const artifacts = process.env.WEB_ARTIFACTS || os.tmpdir();

// The reader's time zone, whose date differs from the UTC date at the hour
// the test starts (until 10:00 UTC the day before, from then on the day
// after): the widget must ask for the reader's day.
const readerZone = new Date().getUTCHours() < 10 ? 'Pacific/Pago_Pago' : 'Pacific/Kiritimati';

let root;
let server;
let context;
let page;

before(async () => {
  root = makeRoot();
  installProgram(root, 'cgi-bin/dictorn32.exe', {
    'dictorn.txt': quotes.map((line) => line + '\n').join(''),
    'dictorn32.conf': '# page mode, buttons call /cgi-bin/dictorn32.exe\n',
  });
  for (const head of heads) {
    installProgram(root, headUrl(head).slice(1), {
      'dictorn.txt': head.quotes,
      'dictorn32head.htm': fs.readFileSync(path.join(shared, head.head)),
      'dictorn32tail.htm': fs.readFileSync(path.join(shared, 'dictorn32tail.htm')),
    });
  }
  server = await startServer(root);
  for (const url of ['/cgi-bin/dictorn32.exe', ...heads.map(headUrl)]) {
    const rebuild = await get(server.port, url);
    assert.match(rebuild.body, /re-building index file/, url);
  }

  context = await chromium.launchPersistentContext(
    fs.mkdtempSync(path.join(root, 'profile-')),
    {
      executablePath: '/usr/bin/chromium',
      headless: true,
      timezoneId: readerZone,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
      timeout: 60000,
    },
  );
  page = context.pages()[0] || (await context.newPage());
  // Nothing beyond the tests' own server.
  await page.route(
    (url) => url.hostname !== '127.0.0.1' || url.port !== String(server.port),
    (route) => route.abort(),
  );
});

after(async () => {
  if (context) {
    await context.close();
  }
  if (server) {
    await server.stop();
  }
});

// The quote the page shows, by the number in its text; checked against the
// numbers its "<< Previous" and "Next >>" forms carry.
async function shownQuote() {
  const text = await page.locator('body').innerText();
  const match = /Quote\s(\d+):/.exec(text);
  assert.ok(match, `no quote on the page:\n${text}`);
  const n = Number(match[1]);
  const previous = await hiddenValue('<< Previous');
  const next = await hiddenValue('Next >>');
  assert.equal(previous, n === 0 ? lastQuote : n - 1, 'previous');
  assert.equal(next, n === lastQuote ? 0 : n + 1, 'next');
  return n;
}

function form(label) {
  return page.locator('form', { has: page.locator(`input[value="${label}"]`) });
}

async function hiddenValue(label) {
  return Number(await form(label).locator('input[name="next"]').getAttribute('value'));
}

async function click(label) {
  await Promise.all([
    page.waitForNavigation(),
    page.locator(`input[type="submit"][value="${label}"]`).click(),
  ]);
}

const start = (query) => page.goto(`http://127.0.0.1:${server.port}/cgi-bin/dictorn32.exe?${query}`);

test('Next and Previous step through the quotes', async () => {
  await start('next=3');
  assert.equal(await shownQuote(), 3);
  await click('Next >>');
  assert.equal(new URL(page.url()).search, '?next=4');
  assert.equal(await shownQuote(), 4);
  await click('<< Previous');
  assert.equal(await shownQuote(), 3);
  await page.screenshot({ path: path.join(artifacts, 'page.png'), fullPage: true });
});

test('Another Quote shows the quote its form offered', async () => {
  await start('next=1');
  const offered = await hiddenValue('Another Quote...');
  assert.ok(offered >= 0 && offered <= lastQuote, `offered ${offered}`);
  await click('Another Quote...');
  assert.equal(await shownQuote(), offered);
});

test('Next wraps from the last quote to quote 0, Previous back', async () => {
  await start(`next=${lastQuote}`);
  assert.equal(await shownQuote(), lastQuote);
  await click('Next >>');
  assert.equal(await shownQuote(), 0);
  await click('<< Previous');
  assert.equal(await shownQuote(), lastQuote);
});

test('the quote of the day stays on reload', async () => {
  const today = () => Math.floor(Date.now() / 86400000);
  for (let attempt = 0; attempt < 3; ++attempt) {
    const day = today();
    await start('daily=');
    const n = await shownQuote();
    const offered = await hiddenValue('Another Quote...');
    await page.reload();
    const again = await shownQuote();
    const offeredAgain = await hiddenValue('Another Quote...');
    if (today() !== day) {
      continue; // midnight UTC fell between the loads
    }
    assert.equal(again, n);
    assert.equal(offeredAgain, offered);
    return;
  }
  assert.fail('the day changed on every attempt');
});

test('an accented quote shows as written under each shipped head', async () => {
  for (const head of heads) {
    for (let k = 0; k < (head.name === 'mixed' ? 2 : 1); ++k) {
      const what = `${head.name || head.head}, quote ${k}`;
      await page.goto(`http://127.0.0.1:${server.port}${headUrl(head)}?next=${k}`);
      assert.equal(await page.evaluate(() => document.characterSet), head.charset, what);
      const text = await page.locator('body').innerText();
      assert.ok(text.includes(accented), `${what}:\n${text}`);
      assert.ok(text.includes(accentedAuthor), `${what}:\n${text}`);
      assert.ok(!text.includes('\uFFFD'), `${what}: no replacement character\n${text}`);
    }
  }
});

// The footer's link to the next quote is a white dot on the white page:
// under each shipped head neither the dot nor an underline shows. Checked in
// the computed style and in the pixels: a screenshot of the link's box and
// the line below it, read back through a canvas, holds only the page's
// background.
test('the footer\'s hidden link is invisible under each shipped head', async () => {
  // Each shipped head once; their files of one quote link quote 0 to itself.
  for (const head of heads.filter((one) => !one.name)) {
    await page.goto(`http://127.0.0.1:${server.port}${headUrl(head)}?next=0`);
    const link = page.locator('a[href$="?next=0"]');
    assert.equal(await link.count(), 1, `${head.head}: one hidden link`);
    const style = await link.evaluate((a) => {
      const computed = getComputedStyle(a);
      return {
        decoration: computed.textDecorationLine,
        color: computed.color,
        background: getComputedStyle(document.body).backgroundColor,
      };
    });
    assert.equal(style.decoration, 'none', head.head);
    const box = await link.boundingBox();
    assert.ok(box && box.width > 0 && box.height > 0, `${head.head}: the link has a box`);
    const shot = await page.screenshot({
      clip: { x: box.x, y: box.y, width: box.width, height: box.height + 3 },
    });
    const colours = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context2d = canvas.getContext('2d');
      context2d.drawImage(image, 0, 0);
      const { data } = context2d.getImageData(0, 0, image.width, image.height);
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4) {
        seen.add(`rgb(${data[i]}, ${data[i + 1]}, ${data[i + 2]})`);
      }
      return [...seen];
    }, shot.toString('base64'));
    assert.deepEqual(colours, [style.background], `${head.head}: ${JSON.stringify(style)}`);
    await page.screenshot({
      path: path.join(artifacts, `page-${head.charset}.png`),
      fullPage: true,
    });
  }
});

// What share/dictorn-widget.html shows for each quote: the lines, and the
// author behind a dash.
const widgetShows = [
  ['Quote 0: A stitch in time saves nine.', '\u2014 Old proverb'],
  ['Quote 1: Still waters run deep.', ''],
  ['Quote 2: Many hands make light work.\n(and short meetings)', ''],
  ['Quote 3: Look before you leap \u2014 then leap.', '\u2014 Anonymous'],
  ['Quote 4:  a  preformatted  line', ''],
  ['Quote 5: The early bird catches the worm; the second mouse gets the cheese.', ''],
  ['Quote 6: Every cloud has a silver lining.', ''],
  ['Quote 7: Practice makes perfect.', ''],
];

// The quote of the day (page.js writes out how it is chosen).
function dayQuote(day) {
  return dayDraws(day, quotes.length)[0];
}

// The reader's date in the browser's time zone, and that day's number.
function readerDay() {
  const date = new Intl.DateTimeFormat('en-CA', { timeZone: readerZone }).format(new Date());
  return { date, day: Date.parse(date) / 86400000 };
}

// Opens the widget example (`file` in htdocs) and resolves to the quote
// and the author it shows once it has fetched.
async function widget(file = 'dictorn-widget.html') {
  await page.goto(`http://127.0.0.1:${server.port}/${file}`);
  await page.waitForFunction(
    () => !document.querySelector('figure.dictorn blockquote').textContent.startsWith('Fetching'),
  );
  return [
    await page.locator('figure.dictorn blockquote').innerText(),
    await page.locator('figure.dictorn figcaption').innerText(),
  ];
}

const daily = () => `http://127.0.0.1:${server.port}/cgi-bin/dictorn/daily/*`;

// The widget example, served as shipped, fetches the quote of the reader's
// own day from a fresh installation: that first request builds the index
// and is answered all the same.
test('the widget example shows the quote of the reader\'s day', async () => {
  installProgram(root, 'cgi-bin/dictorn', {
    'dictorn.txt': quotes.map((line) => line + '\n').join(''),
    'dictorn32.conf': '',
  });
  fs.copyFileSync(
    path.join(__dirname, '..', '..', 'share', 'dictorn-widget.html'),
    path.join(root, 'htdocs', 'dictorn-widget.html'),
  );
  for (let attempt = 0; attempt < 3; ++attempt) {
    const { date, day } = readerDay();
    const asked = page.waitForRequest(daily());
    const shown = await widget();
    if (readerDay().date !== date) {
      continue; // the reader's midnight fell between the load and the check
    }
    const url = `http://127.0.0.1:${server.port}/cgi-bin/dictorn/daily/${date}`;
    assert.equal((await asked).url(), url);
    assert.deepEqual(shown, widgetShows[dayQuote(day)]);
    await page.screenshot({ path: path.join(artifacts, 'widget.png') });
    return;
  }
  assert.fail('the day changed on every attempt');
});

// Every kind of quote through the widget: its request for the quote of the
// day is sent on to /quote/N, so each quote's markup is shown in turn.
test('the widget example shows lines, preformatting and authors', async () => {
  for (let n = 0; n < quotes.length; ++n) {
    await page.route(daily(), (route) =>
      route.continue({ url: `http://127.0.0.1:${server.port}/cgi-bin/dictorn/quote/${n}` }),
    );
    assert.deepEqual(await widget(), widgetShows[n], `quote ${n}`);
    await page.unroute(daily());
  }
});

// Whatever goes wrong, the reader sees kind words and no error's text.
test('the widget example says "No quote today." when it gets no quote', async () => {
  const json = 'application/json';
  const failures = [
    ['a proxy\'s error page', { status: 502, contentType: 'text/html', body: '<h1>502</h1>' }],
    ['a failure', { status: 500, contentType: json, body: '{"error": "cannot open"}' }],
    ['a 200 that is no JSON', { status: 200, contentType: json, body: '<html>' }],
    ['no connection', null],
  ];
  for (const [what, answer] of failures) {
    await page.route(daily(), (route) => (answer ? route.fulfill(answer) : route.abort()));
    assert.deepEqual(await widget(), ['No quote today.', ''], what);
    await page.unroute(daily());
  }
});

// data-max-length: a quote of the day longer than the limit gives way to a
// random quote that fits, from /random?maxLength=.
test('the widget example keeps to its length limit', async () => {
  const shipped = fs.readFileSync(path.join(shared, 'dictorn-widget.html'), 'utf8');
  const tag = '<figure class="dictorn" data-address="/cgi-bin/dictorn">';
  assert.ok(shipped.includes(tag));
  const limit = 32;
  fs.writeFileSync(
    path.join(root, 'htdocs', 'short-widget.html'),
    shipped.replace(tag, tag.replace('>', ` data-max-length="${limit}">`)),
  );
  const cases = [
    // Quote 1 fits: it is shown. Quote 5 does not: a random one that fits.
    [1, (shown) => assert.deepEqual(shown, widgetShows[1])],
    [5, (shown) => {
      const fitting = widgetShows.filter(([text]) => text.length <= limit);
      assert.ok(fitting.some((fits) => fits[0] === shown[0] && fits[1] === shown[1]), shown[0]);
    }],
  ];
  for (const [n, check] of cases) {
    await page.route(daily(), (route) =>
      route.continue({ url: `http://127.0.0.1:${server.port}/cgi-bin/dictorn/quote/${n}` }),
    );
    const random = [];
    const seen = (request) => request.url().includes('/random') && random.push(request.url());
    page.on('request', seen);
    check(await widget('short-widget.html'));
    page.off('request', seen);
    assert.deepEqual(
      random,
      n === 5 ? [`http://127.0.0.1:${server.port}/cgi-bin/dictorn/random?maxLength=${limit}`] : [],
    );
    await page.unroute(daily());
  }
});
