-- The cheat keys (the gameplay setting "cheats" on) apply a bonus at once: the game calls
-- bonus.apply_bonus_effect or bonus.apply_weapon_effect with the name its key stands for. Each
-- name leads to the shipped effect that does what that bonus does; the effect goes to the board
-- (board effects and weapons), to the first ball (ball effects) or to the level, and the timed
-- changes of a ball's size or speed and of the board's length go to the ball or the board they
-- change. "gold_ball" and "vacuum_ball" have no effect in this game: their keys say so and do
-- nothing.
bonus = bonus or {}

local cheat_effects = {
  fast_ball = 'demo_ball_speed_up', slow_ball = 'demo_ball_slow_down', shrink_ball = 'demo_ball_shrink',
  grow_ball = 'demo_ball_grow', shrink_board = 'board_shrink', expand_board = 'board_grow', balloons = 'balloons',
  three_ball_split = 'ball_split', eight_ball_split = 'ball_split_all', super_three_ball_split = 'ball_split',
  life_loss = 'life_loss', gravitation_ball = 'gravitation_ball', anti_gravitation_ball = 'anti_gravitation_ball',
  barrier = 'barrier', crazy_ball = 'demo_ball_crazy', air_ball = 'level_air_ball_effect',
  angry_ball = 'demo_ball_angry', indestructible_explosion = 'demo_bricks_explosion',
  extra_points = 'demo_extra_points', detonate_ball = 'detonate_ball_effect', fire_ball = 'level_fire_ball_effect',
  aim_ball = 'aim_ball', horizontal_lighting = 'demo_lighting_horizontal',
  vertical_lighting = 'demo_lighting_vertical', rail_ball = 'level_rail_ball_effect', bonus_magnet = 'bonus_magnet',
  bonus_brick_ball = 'demo_ball_bonus_brick', mine = 'demo_mines', laser_shock = 'demo_laser_shock',
  plasma_ball = 'demo_plasma_ball', nuke = 'demo_nuke', droid = 'droid', force_field = 'force_field',
  -- The weapons, balls magnet and ball catcher, mounted on the board.
  rockets = 'demo_rockets', chain_lighting_gun = 'demo_chain_lighting_gun', balls_magnet = 'balls_magnet',
  ball_catcher = 'ball_catcher', laser_gun = 'demo_laser_gun', cannon = 'demo_cannon',
  flame_thrower = 'demo_flame_thrower',
}

-- The plain timed effects that act on the object holding them.
local plain_owner = {
  fast_ball = 'ball', slow_ball = 'ball', shrink_ball = 'ball', grow_ball = 'ball',
  shrink_board = 'board', expand_board = 'board',
}

local function cheat_report(message)
  print('bonus: ' .. message)
  io.stdout:flush()
end

-- The effect of that name on its owner in the running level; false when it cannot be applied.
local function apply_cheat(name)
  name = type(name) == 'string' and name or name.c_str()
  local id = cheat_effects[name]
  local level = game and game.g_Level
  if not id then
    cheat_report('no effect for "' .. name .. '" in this game')
    return false
  end
  if not level then return false end
  local effect = q5.g_EffectsFactory.Instance().CreateAndLoadEffect(id)
  local raw = effect and effect.get()
  if not raw then
    cheat_report('no effect "' .. id .. '"')
    return false
  end
  local applied = false
  local board_effect = __cast(raw, q5.CBoardEffect)
  local ball_effect = not board_effect and __cast(raw, q5.CBallEffect)
  local owner = plain_owner[name]
  if board_effect or owner == 'board' then
    local board = level.GetBoard()
    if board and board_effect then
      applied = board.AddBoardEffect(q5.CBoardEffectPtrT(board_effect))
    elseif board then
      applied = board.AddEffect(effect)
    end
  elseif ball_effect or owner == 'ball' then
    local balls = level.GetBalls()
    if not balls.IsEnd() and ball_effect then
      applied = balls.Get().AddBallEffect(q5.CBallEffectPtrT(ball_effect))
    elseif not balls.IsEnd() then
      applied = balls.Get().AddEffect(effect)
    end
  else
    applied = level.AddEffect(effect)
  end
  cheat_report(name .. (applied and ' applied' or ' refused'))
  return applied
end

function bonus.apply_bonus_effect(name) return apply_cheat(name) end
function bonus.apply_weapon_effect(name) return apply_cheat(name) end
