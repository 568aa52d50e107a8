-- The cheat keys (the gameplay setting "cheats" on) apply a bonus at once: the game calls
-- bonus.apply_bonus_effect or bonus.apply_weapon_effect with the name its key stands for. Both
-- apply it as a caught bonus does, through demo_apply_bonus (scripts/bonuses.lua, loaded first),
-- which holds the one table of names and effects.
bonus = bonus or {}

function bonus.apply_bonus_effect(name) return demo_apply_bonus(name) end
function bonus.apply_weapon_effect(name) return demo_apply_bonus(name) end
