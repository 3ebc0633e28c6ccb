// The browser build end to end: a tracker serves /play, headless Chromium opens it and the bot plays a
// level through the page's touch events; a reload finds the progress kept in the browser's storage, and
// the tracker holds the device once with its progress and session entries.
//   node play_in_browser.js TRACKER WEB_DIR WORK_DIR [SCREENSHOT_DIR]
// Prints the start-up time and the page's transfer size; exits non-zero on the first failed check.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { chromium } = require(process.env.HUSHVALE_PLAYWRIGHT || 'playwright-core');

const [tracker, webDir, work, shots] = process.argv.slice(2);
const fail = (why) => { console.error('FAIL: ' + why); process.exitCode = 1; throw new Error(why); };
const check = (ok, why) => { if (!ok) fail(why); console.log('ok: ' + why); };
const sql = (db, query) => execFileSync('sqlite3', [db, query]).toString().trim();

async function startTracker() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const portFile = path.join(work, 'port');
  const child = spawn(tracker, ['--data-dir', path.join(work, 'tracker'), '--port', '0', '--port-file', portFile,
                                '--web-dir', webDir], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 200 && !fs.existsSync(portFile); ++i) await new Promise(r => setTimeout(r, 50));
  check(fs.existsSync(portFile), 'the tracker is up');
  return { child, base: 'https://127.0.0.1:' + fs.readFileSync(portFile, 'utf8').trim() };
}

// The game's trace file inside the page's file system, one event a line.
async function traceOf(page, file) {
  return page.evaluate((f) => {
    try { return FS.readFile(f, { encoding: 'utf8' }); } catch (e) { return ''; }
  }, file).then(text => text.split('\n').filter(Boolean).map(line => JSON.parse(line)));
}

async function waitFor(page, file, event, seconds) {
  for (const until = Date.now() + seconds * 1000; Date.now() < until;) {
    const events = await traceOf(page, file);
    if (events.some(e => e.event === event)) return events;
    await page.waitForTimeout(200);
  }
  const last = (await traceOf(page, file)).slice(-8).map(e => JSON.stringify(e)).join('\n');
  fail(`no "${event}" in the trace within ${seconds} s; it ends:\n${last}`);
}

// With a folder: the screen as it is (1280×720) and as a phone held upright shows it (390×844).
async function shoot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name + '_1280x720.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(700);
  await page.screenshot({ path: path.join(shots, name + '_390x844.png') });
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.waitForTimeout(300);
}

async function progressReaches(page, file, share, seconds) {
  for (const until = Date.now() + seconds * 1000; Date.now() < until;) {
    if ((await traceOf(page, file)).some(e => e.event === 'progress' && e.progress >= share)) return;
    await page.waitForTimeout(200);
  }
  fail(`the performance did not reach ${share} within ${seconds} s`);
}

(async () => {
  const { child, base } = await startTracker();
  const browser = await chromium.launch({
    executablePath: process.env.HUSHVALE_CHROMIUM || '/usr/bin/chromium',
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), '--use-gl=angle',
           '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true,
                                               ignoreHTTPSErrors: true });
    const page = await context.newPage();
    const transferred = {};
    page.on('response', async (r) => {
      const name = new URL(r.url()).pathname.split('/').pop();
      if (/\.(wasm|data|js)$/.test(name)) transferred[name] = Number((await r.allHeaders())['content-length'] || 0);
    });
    page.on('pageerror', e => console.error('page: ' + e.message));
    page.on('console', m => { if (m.type() === 'error') console.error('console: ' + m.text()); });

    const opened = Date.now();
    await page.goto(base + '/play/?autoplay&levels=1&trace=/data/run.jsonl');
    await waitFor(page, '/data/run.jsonl', 'level_playable', 60);
    console.log(`figure: first playable level ${((Date.now() - opened) / 1000).toFixed(2)} s after opening`);
    const bytes = Object.values(transferred).reduce((a, b) => a + b, 0);
    console.log(`figure: page transfer ${(bytes / 1e6).toFixed(2)} MB compressed (${JSON.stringify(transferred)})`);
    // A browser may hold the sound until the player's first touch (the bot's are not the player's);
    // after that touch it plays.
    const audio = () => page.evaluate(() => AL.currentCtx ? AL.currentCtx.audioCtx.state : 'none');
    console.log('sound before the first touch: ' + await audio());
    await page.touchscreen.tap(2, 2);
    await page.waitForTimeout(300);
    check(await audio() === 'running', 'the first touch starts the sound');
    await waitFor(page, '/data/run.jsonl', 'step_started', 30);
    await page.waitForTimeout(1000);  // the fade has revealed the step
    await shoot(page, 'item_selection');
    await progressReaches(page, '/data/run.jsonl', 0.5, 120);
    await shoot(page, 'performance');
    await progressReaches(page, '/data/run.jsonl', 1.0, 120);
    await page.waitForTimeout(1500);
    await shoot(page, 'social_card');
    await waitFor(page, '/data/run.jsonl', 'coins_granted', 60);
    await page.waitForTimeout(3000);  // the league table has climbed
    await shoot(page, 'game_over');
    const played = await waitFor(page, '/data/run.jsonl', 'level_ended', 300);
    check(played.some(e => e.event === 'level_ended' && e.success), 'the bot won the level through touches');
    check(played.some(e => e.event === 'tracker_request' && e.status === 200), 'the page reached its tracker');
    // The run ends once the tracker has taken what it is owed; its storage has been synced by then.
    for (let i = 0; i < 150 && !(await page.evaluate(() => Browser.mainLoop.func === null)); ++i)
      await page.waitForTimeout(200);
    check(await page.evaluate(() => Browser.mainLoop.func === null), 'the run ended with the tracker acknowledged');
    await page.waitForTimeout(500);

    await page.goto(base + '/play/?trace=/data/again.jsonl');
    await waitFor(page, '/data/again.jsonl', 'level_playable', 60);
    await page.waitForTimeout(2500);  // nobody plays this time: the mode panel waits for a choice
    await shoot(page, 'mode_panel');
    const prefs = Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/data/prefs.sqlite'))));
    const copy = path.join(work, 'prefs.sqlite');
    fs.writeFileSync(copy, prefs);
    const run = await traceOf(page, '/data/run.jsonl');
    check(run.some(e => e.event === 'level_ended'), 'the first run\'s trace is still in the browser\'s storage');
    check(sql(copy, "SELECT count(*) FROM prefs WHERE key = 'gmPlayerProgress'") === '0',
          'nothing is left owed to the tracker after the reload');
    check(sql(copy, "SELECT value FROM prefs WHERE key = 'PlayerLevel'") === '2' &&
          sql(copy, "SELECT value FROM prefs WHERE key = 'FirstLevelCompleted'") === '1',
          'the reloaded page goes on at level 2');

    const db = path.join(work, 'tracker', 'tracker.sqlite');
    check(sql(db, 'SELECT count(*) FROM players') === '1', 'the tracker holds the device once');
    const progress = sql(db, 'SELECT step_name, step_count, status FROM progress ORDER BY step_name').split('\n');
    check(JSON.stringify(progress) === JSON.stringify(['GameStart|1|1', 'L001|1|1']),
          'the level\'s progress arrived once: ' + progress.join(', '));
    const sessions = Number(sql(db, 'SELECT count(*) FROM sessions'));
    check(sessions > 0 && Number(sql(db, 'SELECT count(*) FROM confirmed_keys')) === sessions,
          'every session entry arrived and was confirmed once');
  } finally {
    await browser.close();
    child.kill();
  }
})().catch(e => { console.error(e.message); process.exitCode = 1; });
