// Without the icon font in the resources the kit still builds its windows: one debug message at
// the first use, and the title bars carry the glyph characters in the default font.
#include <gtest/gtest.h>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

#include "app/kit/iconhelper.h"
#include "app/kit/kitdefaults.h"
#include "app/kit/kitwidget.h"
#include "tests/kit/kit_test_util.h"

// Unregisters the kit's font and pictures (outside any namespace, as the resource functions are).
static void dropKitArt() { Q_CLEANUP_RESOURCE(kitart); }

namespace {

TEST(KitWithoutIconFont, WindowsStillWorkAndTheFailureIsLoggedOnce) {
  initKitResources();
  dropKitArt();  // the font and the pictures are gone from here on
  ASSERT_FALSE(QFile::exists(":/image/fontawesome-webfont.ttf"));

  testsupport::LogCapture log;
  KitWidget first;
  KitWidget second;
  EXPECT_FALSE(IconHelper::instance()->iconFontLoaded());
  EXPECT_EQ(testsupport::LogCapture::lines().count("load fontawesome-webfont.ttf error"), 1);
  EXPECT_EQ(first.closeButton()->text(), QString(KitDefaults::closeGlyph));
  EXPECT_EQ(second.iconLabel()->text(), QString(KitDefaults::titleIconGlyph));
  EXPECT_NE(second.iconLabel()->font().family(), QString("FontAwesome"));
}

}  // namespace
