#pragma once
// A binding rig on a running application, for the tables that reach the application's parts: the
// test's own folder as the working one (the fixture writes its "game.xml" there), the offscreen
// video and dummy audio drivers, the user's data in a folder of its own, and the application made
// on a standalone system integration.

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/StandaloneApplication.h"
#include "tests/bindings/BindingRig.h"
#include "tests/core/TempFolder.h"
#include "tests/support/LogCapture.h"

namespace wz::test {

class AppBindingRig : public BindingRig {
 protected:
  // Selects the drivers and makes the test's folder the working one; false when that fails.
  bool EnterTestFolder() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char buffer[4096];
    if (!getcwd(buffer, sizeof(buffer))) return false;
    m_OldFolder = buffer;
    return chdir(folder.Path().c_str()) == 0;
  }
  // Makes the application and initialises it; false when the initialisation fails.
  bool StartApplication() {
    app = std::make_unique<wz::core::CApplication>();
    app->SetSystemIntegration(&system);
    return app->Init();
  }
  // Ends the application and returns to the old working folder; false when that fails.
  bool LeaveTestFolder() {
    app.reset();
    return chdir(m_OldFolder.c_str()) == 0;
  }

  LogCapture log;  // before anything logs
  TempFolder folder;
  TempFolder data;
  ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().c_str()};
  wz::core::CStandaloneApplication system{false, true};
  std::unique_ptr<wz::core::CApplication> app;

 private:
  std::string m_OldFolder;
};

}  // namespace wz::test
