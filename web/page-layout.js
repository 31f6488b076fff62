// The page's layout: the picture sized to a whole number of device pixels per
// framebuffer pixel where it fits, beside the console or below it, kept on
// device pixels through resizes and zooms.
import { kScreenHeight as kHeight, kScreenWidth as kWidth } from './page-facts.js';

// Fits `canvas` in `screenArea` now and whenever either changes; `picture`
// is what showPicture brings whole into the window.
export function fitScreen(screenArea, canvas, picture) {
  // The layout and the picture's size, in device pixels: the largest whole
  // number of device pixels per framebuffer pixel that fits, so that at
  // every zoom each framebuffer pixel is the same square of device pixels.
  // Beside the console when the picture keeps at least kSideBySideWidth CSS
  // pixels there, else below it. Where not even one device pixel per pixel
  // fits, and on a phone where a whole factor would leave much of the width
  // empty, the picture takes the width with nearest scaling.
  const kSideBySideWidth = 400;
  const kEndLineRoom = 36;  // the line under the picture that tells how the run ended
  const kGap = 16;
  function consoleWidth(fontPixels) {
    return fontPixels * 0.602 * 36 + 26;
  }
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const style = getComputedStyle(screenArea);
    const width = screenArea.clientWidth - parseFloat(style.paddingLeft)
      - parseFloat(style.paddingRight);
    if (width <= 0) return;  // not shown now: fitted when it is
    const screenTop = screenArea.getBoundingClientRect().top + window.scrollY;
    // Whole in the window without scrolling where it fits so, else whole
    // once scrolled into view.
    const unscrolled = window.innerHeight - screenTop - kEndLineRoom;
    const besideHeight = unscrolled * dpr >= kHeight ? unscrolled
      : window.innerHeight - kEndLineRoom;
    const wholeFactor = (cssWidth, cssHeight) =>
      Math.floor(Math.min(cssWidth * dpr / kWidth, cssHeight * dpr / kHeight));
    let layout = null;
    let factor = 0;
    for (const [name, font] of [['side-by-side', 15], ['side-by-side compact', 13]]) {
      const f = wholeFactor(width - consoleWidth(font) - kGap, besideHeight);
      if (f >= 1 && f * kWidth / dpr >= Math.min(kSideBySideWidth, kWidth)) {
        layout = name;
        factor = f;
        break;
      }
    }
    let devicePixels;
    if (layout) {
      devicePixels = factor * kWidth;
    } else {
      layout = '';
      // A phone's width decides alone: its height changes as its on-screen
      // keyboard comes and goes.
      const phone = width < kWidth;
      const height = window.innerHeight - kEndLineRoom;
      const fits = phone ? width * dpr / kWidth
        : Math.min(width * dpr / kWidth, height * dpr / kHeight);
      factor = Math.floor(fits);
      devicePixels = factor >= 1 && (!phone || factor >= 0.9 * fits)
        ? factor * kWidth : Math.max(1, Math.floor(fits * kWidth));
    }
    screenArea.className = layout;
    canvas.style.width = `${devicePixels / dpr}px`;
    canvas.style.height = `${(devicePixels * kHeight) / kWidth / dpr}px`;
    alignCanvas(dpr);
  }
  // The canvas's corner on a device pixel: the browser draws a canvas that
  // starts between two of them resampled, a pixel smeared over its neighbour.
  function alignCanvas(dpr) {
    canvas.style.marginLeft = '0px';
    canvas.style.marginTop = '0px';
    const box = canvas.getBoundingClientRect();
    const shift = (at) => {
      const device = at * dpr;
      return (Math.ceil(device - 1e-3) - device) / dpr;
    };
    canvas.style.marginLeft = `${shift(box.left + window.scrollX)}px`;
    canvas.style.marginTop = `${shift(box.top + window.scrollY)}px`;
  }
  window.addEventListener('resize', fitCanvas);
  // The simulator's area shown again, or its width changed by the page.
  new ResizeObserver(() => fitCanvas()).observe(screenArea);
  // A zoom changes the device pixels per CSS pixel, and not always the size.
  let resolutionQuery = null;
  function watchResolution() {
    resolutionQuery?.removeEventListener('change', onResolution);
    resolutionQuery = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    resolutionQuery.addEventListener('change', onResolution);
  }
  function onResolution() {
    fitCanvas();
    watchResolution();
  }
  watchResolution();

  // The picture whole in the window once the run draws it.
  function showPicture() {
    fitCanvas();
    const box = picture.getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      picture.scrollIntoView({ block: box.height > window.innerHeight ? 'start' : 'nearest' });
    }
  }

  return { fitCanvas, showPicture };
}
