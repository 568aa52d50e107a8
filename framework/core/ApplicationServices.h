#pragma once
// What the framework's libraries below the application may ask of the running application: its
// settings root and its time manager. The application (framework/app) implements it and
// publishes itself here for its lifetime; the libraries under it reach the running application
// only through this interface, never by including the application's header.
//
// Threads: published and withdrawn on the main thread, before and after any other thread runs.

#include <atomic>
#include <functional>

namespace wz::core {

class CSettings;
class CTimeManager;

class IApplicationServices {
 public:
  virtual CSettings& GetSettings() = 0;
  virtual CTimeManager& GetTimeManager() = 0;
  // Runs the task on the main thread and returns once it has run: at once when called there.
  // From another thread the task waits for the main thread's next frame; false, and the task
  // never runs, when the application shuts down first. A single-threaded host runs it at once.
  virtual bool RunOnMainThread(const std::function<void()>& task) {
    task();
    return true;
  }

 protected:
  ~IApplicationServices() = default;
};

// The running application's services; null while no application exists.
IApplicationServices* GetApplicationServices();
// Called by the application's constructor (itself) and destructor (null).
void SetApplicationServices(IApplicationServices* services);

}  // namespace wz::core
