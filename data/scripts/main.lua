-- The game's main script: run once the resources have loaded (and again by Ctrl+Alt+R with the
-- developer keys on). It starts the menu's music and shows the main menu.
print("main.lua: started")
io.stdout:flush()

-- The menu's music: the track of the group "menu", played at once and repeated (running the
-- script again leaves a track that already plays alone).
q5.g_MusicPlayer.Instance().PlayWithoutSlide('music/menu/theme.ogg')

-- The functions the caught bonuses call ("script" of each bonus in the "Bonuses" table).
dofile('scripts/bonuses.lua')
-- The functions of the cheat keys (with the gameplay setting "cheats" on).
dofile('scripts/cheats.lua')

-- The screens live beside this script; the main menu comes first.
dofile('scripts/menus.lua')
menus.show_main()
