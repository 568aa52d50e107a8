#pragma once
// A drawing test whose renderer has textures by id (GuiResources), made before each test and
// released after it. Link ZLIB::ZLIB.

#include <gtest/gtest.h>

#include <memory>

#include "tests/gui/GuiDrawFixture.h"
#include "tests/gui/GuiResourceSupport.h"

namespace wz::test {

class GuiResourceTest : public GuiDrawTest {
 protected:
  using GuiDrawTest::GuiDrawTest;

  void SetUp() override {
    GuiDrawTest::SetUp();
    resources = std::make_unique<GuiResources>(renderer.get());
    ASSERT_TRUE(resources->ok);
  }
  void TearDown() override {
    resources.reset();
    GuiDrawTest::TearDown();
  }

  std::unique_ptr<GuiResources> resources;
};

}  // namespace wz::test
