-- What a bonus does: demo_apply_bonus(name) applies the shipped effect that the name stands for in
-- the running level (game.g_Level on this host), once per call. Every bonus of the "Bonuses"
-- table names it as its "script", so a caught capsule calls it with its id; the cheat keys call it
-- with the name their key stands for (scripts/cheats.lua). Board effects and weapons go to the
-- board, ball effects to the first ball, the timed changes of a ball's size or speed and of the
-- board's length to the ball or the board they change, every other effect to the level. A name
-- that cannot be applied (no effect for it, no running level, no board or ball) prints a line and
-- changes nothing. Each name handed to it is noted in demo_bonuses_applied.
demo_bonuses_applied = demo_bonuses_applied or {}

-- The shipped effect of each bonus id and cheat key name. "demo_countdown" is the countdown of a
-- detonating ball (its clock icon counts the time down); "gold_ball" and "vacuum_ball" have no
-- effect in this game: their keys say so and do nothing.
local effect_of = {
  -- The bonuses of the "Bonuses" table.
  demo_fast = 'demo_ball_speed_up', demo_slow = 'demo_ball_slow_down', demo_wide = 'board_grow',
  extra_points = 'demo_extra_points', demo_countdown = 'detonate_ball_effect', demo_aim = 'aim_ball',
  demo_balls_magnet = 'balls_magnet', demo_ball_catcher = 'ball_catcher', droid = 'droid',
  force_field = 'force_field', ball_split = 'ball_split', barrier = 'barrier',
  gravitation_ball = 'gravitation_ball', anti_gravitation_ball = 'anti_gravitation_ball', balloons = 'balloons',
  demo_cannon = 'demo_cannon', demo_rockets = 'demo_rockets', demo_laser_gun = 'demo_laser_gun',
  demo_chain_lighting_gun = 'demo_chain_lighting_gun', demo_flame_thrower = 'demo_flame_thrower',
  -- The names of the cheat keys.
  fast_ball = 'demo_ball_speed_up', slow_ball = 'demo_ball_slow_down', shrink_ball = 'demo_ball_shrink',
  grow_ball = 'demo_ball_grow', shrink_board = 'board_shrink', expand_board = 'board_grow',
  three_ball_split = 'ball_split', eight_ball_split = 'ball_split_all', super_three_ball_split = 'ball_split',
  life_loss = 'life_loss', crazy_ball = 'demo_ball_crazy', air_ball = 'level_air_ball_effect',
  angry_ball = 'demo_ball_angry', indestructible_explosion = 'demo_bricks_explosion',
  detonate_ball = 'detonate_ball_effect', fire_ball = 'level_fire_ball_effect', aim_ball = 'aim_ball',
  horizontal_lighting = 'demo_lighting_horizontal', vertical_lighting = 'demo_lighting_vertical',
  rail_ball = 'level_rail_ball_effect', bonus_magnet = 'bonus_magnet', bonus_brick_ball = 'demo_ball_bonus_brick',
  mine = 'demo_mines', laser_shock = 'demo_laser_shock', plasma_ball = 'demo_plasma_ball', nuke = 'demo_nuke',
  rockets = 'demo_rockets', chain_lighting_gun = 'demo_chain_lighting_gun', balls_magnet = 'balls_magnet',
  ball_catcher = 'ball_catcher', laser_gun = 'demo_laser_gun', cannon = 'demo_cannon',
  flame_thrower = 'demo_flame_thrower',
}

-- The plain timed effects (neither board nor ball effects) that act on the object holding them.
local plain_owner = {
  demo_ball_speed_up = 'ball', demo_ball_slow_down = 'ball', demo_ball_shrink = 'ball', demo_ball_grow = 'ball',
  board_shrink = 'board', board_grow = 'board',
}

local function report(message)
  print('bonus: ' .. message)
  io.stdout:flush()
end

-- The first ball in play; nil for none.
local function first_ball(level)
  local balls = level.GetBalls()
  if balls.IsEnd() then return nil end
  return balls.Get()
end

-- The effect of that name on its owner in the running level; false when it cannot be applied.
function demo_apply_bonus(name)
  if type(name) ~= 'string' then
    local ok, text = pcall(function() return name.c_str() end)
    name = ok and type(text) == 'string' and text or nil
  end
  if not name then
    report('no bonus name given')
    return false
  end
  table.insert(demo_bonuses_applied, name)
  local id = effect_of[name]
  if not id then
    report('no effect for "' .. name .. '" in this game')
    return false
  end
  local level = game and game.g_Level
  if not level then
    report(name .. ' not applied: no level is running')
    return false
  end
  local effect = q5.g_EffectsFactory.Instance().CreateAndLoadEffect(id)
  local raw = effect and effect.get()
  if not raw then
    report(name .. ' not applied: no effect "' .. id .. '"')
    return false
  end
  local board_effect = __cast(raw, q5.CBoardEffect)
  local ball_effect = not board_effect and __cast(raw, q5.CBallEffect)
  local owner = (board_effect and 'board') or (ball_effect and 'ball') or plain_owner[id] or 'level'
  local applied
  if owner == 'board' then
    local board = level.GetBoard()
    if not board then
      report(name .. ' not applied: no board')
      return false
    end
    if board_effect then
      applied = board.AddBoardEffect(q5.CBoardEffectPtrT(board_effect))
    else
      applied = board.AddEffect(effect)
    end
  elseif owner == 'ball' then
    local ball = first_ball(level)
    if not ball then
      report(name .. ' not applied: no ball in play')
      return false
    end
    if ball_effect then
      applied = ball.AddBallEffect(q5.CBallEffectPtrT(ball_effect))
    else
      applied = ball.AddEffect(effect)
    end
  else
    applied = level.AddEffect(effect)
  end
  -- A refused effect may have joined a running one of its name (more time, more charge).
  report(name .. (applied and ' applied' or ' not added (joined to a running one or refused)'))
  return applied
end
