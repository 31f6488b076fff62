// A picture of the page for the README: a double slit typed from a preset,
// the run ended with "k".
//
//   node web/tests/page_screenshot.mjs build-web/page docs/web.png [width height]
import {
  endedText, launchBrowser, openPage, press, servePage, type, waitForBarrier, waitForIdle,
} from './harness.mjs';

const [pageDir = 'build-web/page', output = 'web.png', width = '1366', height = '768'] =
  process.argv.slice(2);
const server = await servePage(pageDir);
const chromium = await launchBrowser();
try {
  const page = await openPage(chromium.browser, server.url);
  await page.setViewport({ width: Number(width), height: Number(height) });
  await type(page, '4 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await page.select('#preset', 'double-slit');
  await page.click('#type-preset');
  await waitForIdle(page);
  await type(page, 'k');
  await endedText(page);
  await page.screenshot({ path: output });
} finally {
  await chromium.close();
  await server.close();
}
