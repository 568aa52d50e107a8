-- Script threads of a level: the level script and the brick hooks run as coroutines, so that
-- they can wait for later frames.

local threads = {}

-- Starts the global function `name` as a thread with the given arguments; it runs at once
-- until it waits or ends.
function CreateScript(name, ...)
  local fn = _G[name]
  if type(fn) ~= "function" then
    error("CreateScript: no function " .. tostring(name))
  end
  local thread = coroutine.create(fn)
  local ok, message = coroutine.resume(thread, ...)
  if not ok then
    error(message)
  end
  if coroutine.status(thread) ~= "dead" then
    threads[#threads + 1] = thread
  end
end

-- Resumes every unfinished thread once; finished threads are dropped.
function ManageThreads()
  -- Threads started meanwhile join the new list and wait for the next call.
  local running = threads
  threads = {}
  local failure
  for _, thread in ipairs(running) do
    local ok, message = coroutine.resume(thread)
    if not ok then
      failure = failure or message
    elseif coroutine.status(thread) ~= "dead" then
      threads[#threads + 1] = thread
    end
  end
  if failure then
    error(failure)
  end
end

-- Yields for `frames` further calls of ManageThreads (Wait(0) resumes at the next one).
function Wait(frames)
  local left = frames or 0
  repeat
    coroutine.yield()
    left = left - 1
  until left < 0
end
