-- wrk script: each connection polls at an interval instead of sending its next
-- request the moment the answer arrives. wrk waits delay() milliseconds before
-- every request, the first included, and times a request from the moment it is
-- written, so the pause is not counted as latency. The pause is drawn evenly
-- from [0, 2 x POLL_INTERVAL_MS] (default 100): connections do not move in step,
-- and each polls once per interval on average (plus the answer's own time).

local interval = tonumber(os.getenv("POLL_INTERVAL_MS") or "100")
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("seed", threads)
end

function init(args)
  math.randomseed(os.time() * 100 + (seed or 0))
end

function delay()
  return math.random(0, 2 * interval)
end
