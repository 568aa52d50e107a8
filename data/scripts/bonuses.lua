-- The demo bonuses' functions: each caught bonus notes its id and makes the effect it brings
-- through the game's effects factory; demo_bonus_effects keeps the newest effect of each bonus (a
-- pointer the script holds) for the game window to hand to its level.
demo_bonuses_applied = demo_bonuses_applied or {}
demo_bonus_effects = demo_bonus_effects or {}

-- The "effect" elements the bonuses bring; "demo_wide" brings none of its own yet.
local bonus_effect_ids = {
  demo_fast = 'demo_ball_speed_up',
  demo_slow = 'demo_ball_slow_down',
  extra_points = 'demo_extra_points',
}

function demo_apply_bonus(id)
  table.insert(demo_bonuses_applied, id)
  local effect_id = bonus_effect_ids[id]
  if effect_id then
    demo_bonus_effects[id] = q5.g_EffectsFactory.Instance().CreateAndLoadEffect(effect_id)
  end
end
