-- The game's main script: run once the resources have loaded (and again by Ctrl+Alt+R with the
-- developer keys on). The game's screens start from here once they exist.
print("main.lua: started")
io.stdout:flush()
