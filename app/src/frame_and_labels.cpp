/*
 * Draws the fixed frame and texts before the cells are edited, and the end label after the
 * pattern.
 */
#include "app/frame_and_labels.h"

#include "aperture/aperture_picture.h"
#include "app/texts.h"
#include "platform/graphics/graphics.h"

namespace app {

void DrawFrameAndLabels() {
  // Stays current afterwards: the editor's open-cell outlines and DrawEndLabel set no colour of
  // their own.
  platform::SetColor(platform::kWhite);
  platform::Rectangle(aperture::kFrameLeft, aperture::kFrameTop, aperture::kFrameRight,
                      aperture::kFrameBottom);
  platform::OutTextXY(10, 10, text::kLegend);
  platform::OutTextXY(120, 70, text::kApertureCaption);
  platform::OutTextXY(350, 30, text::kScreenCaption);
}

void DrawEndLabel() {
  platform::OutTextXY(kEndLabelX, kEndLabelY, text::kEndLabel);
}

}  // namespace app
