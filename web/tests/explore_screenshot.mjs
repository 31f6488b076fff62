// A picture of the Explore view: the double slit at wavelength 4 and
// distance 25, with its profile along row 30.
//
//   node web/tests/explore_screenshot.mjs build-web/page explore.png [width height]
import { launchBrowser, servePage } from './harness.mjs';

const [pageDir = 'build-web/page', output = 'explore.png', width = '1366', height = '768'] =
  process.argv.slice(2);
const server = await servePage(pageDir);
const chromium = await launchBrowser();
try {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.error(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') console.error(message.text());
  });
  await page.setViewport({ width: Number(width), height: Number(height) });
  await page.goto(`${server.url}?view=explore&preset=double-slit&wavelength=4&distance=25${process.env.EXTRA_QUERY ?? ""}`);
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  await page.screenshot({ path: output, fullPage: process.env.FULL_PAGE === '1' });
} finally {
  await chromium.close();
  await server.close();
}
