-- The demo bonuses' functions: each caught bonus notes its id; the game's own bonus effects
-- come with their bonuses.
demo_bonuses_applied = demo_bonuses_applied or {}

function demo_apply_bonus(id)
  table.insert(demo_bonuses_applied, id)
end
