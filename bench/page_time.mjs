// The page's time to show a library's table in headless Chromium, from the
// library's bytes handed to the worker to the table's first page in place
// (the worker's -t and -j runs, the table), as the page measures it:
// prints milliseconds, one line per run.
//
//   node bench/page_time.mjs SITE_DIR LIBRARY [RUNS]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const [site, library, runs = '3'] = process.argv.slice(2);
const bytes = fs.readFileSync(library);
const server = http.createServer((request, response) => {
  const name = request.url === '/' ? '/index.html' : request.url;
  const file = path.join(site, path.basename(name));
  response.writeHead(200, { 'Content-Type': file.endsWith('.html') ? 'text/html' : 'text/javascript' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
for (let i = 0; i < Number(runs); ++i) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-state=ready]');
  await page.setInputFiles('#library', { name: path.basename(library), mimeType: 'application/octet-stream', buffer: bytes });
  await page.waitForSelector('#entries[data-complete=yes]', { timeout: 600000 });
  console.log(await page.getAttribute('#entries', 'data-shown-ms'));
  await page.close();
}
await browser.close();
server.close();
