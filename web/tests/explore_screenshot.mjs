// A picture of the Explore view as it opens: the double slit at wavelength 2
// and distance 25, both models, its profile along row 30 with the far field
// of the cells as lit squares, and the side view.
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
  await page.goto(`${server.url}?view=explore&far=fraunhofer-squares${process.env.EXTRA_QUERY ?? ''}`);
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  await page.screenshot({ path: output, fullPage: process.env.FULL_PAGE === '1' });
} finally {
  await chromium.close();
  await server.close();
}
