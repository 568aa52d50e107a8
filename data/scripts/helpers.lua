-- Script threads of a level: the level script and the brick hooks run as coroutines, so that
-- they can wait for later frames.

local create, resume, status, yield = coroutine.create, coroutine.resume, coroutine.status, coroutine.yield
local error, type, tostring, ipairs = error, type, tostring, ipairs

-- The threads the next pass resumes, and those started since the last pass began.
local threads, started = {}, {}

-- Starts the global function `name` as a thread with the given arguments; it runs at once
-- until it waits or ends.
function CreateScript(name, ...)
  local fn = _G[name]
  if type(fn) ~= "function" then
    error("CreateScript: no function " .. tostring(name))
  end
  local thread = create(fn)
  local ok, message = resume(thread, ...)
  if not ok then
    error(message)
  end
  if status(thread) ~= "dead" then
    started[#started + 1] = thread
  end
end

-- Resumes every unfinished thread once; finished threads are dropped. A thread that fails (or is
-- stopped by the level's limits) ends alone: the pass goes on with the others and reports the
-- first failure at its end. The list stays whole until the pass is done, so that a pass stopped
-- part-way resumes the threads it did not reach at the next call.
function ManageThreads()
  if #started > 0 then
    local merged = {}
    for _, thread in ipairs(threads) do
      merged[#merged + 1] = thread
    end
    for _, thread in ipairs(started) do
      merged[#merged + 1] = thread
    end
    threads, started = merged, {}
  end
  -- Threads started meanwhile wait for the next call.
  local kept = {}
  local failure
  for _, thread in ipairs(threads) do
    if status(thread) ~= "dead" then
      local ok, message = resume(thread)
      if not ok then
        failure = failure or message
      elseif status(thread) ~= "dead" then
        kept[#kept + 1] = thread
      end
    end
  end
  threads = kept
  if failure then
    error(failure)
  end
end

-- Yields for `frames` further calls of ManageThreads (Wait(0) resumes at the next one).
function Wait(frames)
  local left = frames or 0
  repeat
    yield()
    left = left - 1
  until left < 0
end
