# The situations velko-doctor is run on (doctor_case in CMakeLists.txt). The
# statuses are of: game, extender, dll, script, script source, plugin log,
# script logging, script log.
set(all_ok "ok ok ok ok ok ok ok ok")

doctor_case(all-right EXIT 0 STATUS "${all_ok}"
  EXPECT "^ok +game: TESV.exe is version 1\\.9\\.32\\.0, the one the plugin works with$"
         "^ok +script extender: skse_loader.exe, skse_1_9_32.dll, skse_steam_loader.dll are there"
         "^ok +plugin DLL: Data.SKSE.Plugins.VelkoToolsPluginScript.dll is a 32-bit DLL, version 1\\.0\\.0\\.0, this release's$"
         "^ok +compiled script: .* declares the 39 functions the DLL registers, all global native, with this release's types$"
         "^ok +script source: .* is this release's$"
         "^ok +plugin log: the log written [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} says the plugin loaded and handed its functions to the game$"
         "^ok +script logging: .*Skyrim.ini turns script logging on \\(bEnableLogging=1\\)$"
         "^ok +script log: .*Papyrus.0.log, written .*, names VelkoToolsPluginScript in 1 line, none an error:$"
         "^ +\\| \\[12/19/2026 - 03:10:09AM\\] MyFireAndIce: VelkoToolsPluginScript.MergeSpells gave 1$"
         "^Nothing is wrong")
doctor_case(json SETUP json=1 pex=older EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "\"id\": \"script\", \"status\": \"problem\", \"text\": \"Data.+Scripts.+VelkoToolsPluginScript.pex does not match")

# The game and the extender.
doctor_case(wrong-runtime SETUP game=1.9.29 EXIT 1 STATUS "problem ok ok ok ok ok ok ok"
  EXPECT "^problem +game: TESV.exe is version 1\\.9\\.29\\.0; the plugin works only with 1\\.9\\.32\\.0$"
         "what to do: Update the game to 1\\.9\\.32\\.0"
         "^1 problem found: see")
doctor_case(special-edition SETUP game=se EXIT 1 STATUS "problem ok ok ok ok ok ok ok"
  EXPECT "^problem +game: this folder holds SkyrimSE.exe: it is Skyrim Special Edition")
doctor_case(no-extender SETUP extender=none EXIT 1 STATUS "ok problem ok ok ok ok ok ok"
  EXPECT "^problem +script extender: skse_loader.exe, skse_1_9_32.dll, skse_steam_loader.dll are not in the game folder$"
         "what to do: Install SKSE for game version 1\\.9\\.32")
doctor_case(extender-for-another-runtime SETUP extender=other EXIT 1 STATUS "ok problem ok ok ok ok ok ok"
  EXPECT "^problem +script extender: skse_1_9_32.dll is not in the game folder; skse_1_9_29.dll is SKSE for another game version$")

# The plugin's files.
doctor_case(no-dll SETUP dll=none EXIT 1 STATUS "ok ok problem ok ok ok ok ok"
  EXPECT "^problem +plugin DLL: Data.SKSE.Plugins.VelkoToolsPluginScript.dll is missing$")
doctor_case(64-bit-dll SETUP dll=pe32plus EXIT 1 STATUS "ok ok problem ok ok ok ok ok"
  EXPECT "^problem +plugin DLL: .*VelkoToolsPluginScript.dll is a 64-bit DLL, made for Skyrim Special Edition \\(SKSE64\\)$"
         "what to do: The original Skyrim is a 32-bit game and cannot load it")
doctor_case(truncated-dll SETUP dll=truncated EXIT 1 STATUS "ok ok problem ok ok ok ok ok"
  EXPECT "^problem +plugin DLL: .*VelkoToolsPluginScript.dll is not a DLL the game can load: it ends at byte 300, inside its headers or resources: the file is cut short$")
doctor_case(older-pex SETUP pex=older EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "^problem +compiled script: .*VelkoToolsPluginScript.pex does not match the DLL: it lacks 1 of the DLL's 39 functions \\(GetSpellUnk1C\\): an older copy, probably from another mod that ships this file$")
doctor_case(pex-with-other-types SETUP pex=retyped EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "^problem +compiled script: .*VelkoToolsPluginScript.pex does not match the DLL: some take or answer other types than the DLL's \\(GetSpellUnk1C\\): another version's copy, or another mod's$")
doctor_case(pex-not-ours SETUP pex=other EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "^problem +compiled script: .*VelkoToolsPluginScript.pex is the script OtherModScript, not VelkoToolsPluginScript: another mod's file under this plugin's name$")
doctor_case(empty-pex SETUP pex=empty EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "^problem +compiled script: .*VelkoToolsPluginScript.pex is empty \\(0 bytes\\)")
doctor_case(truncated-pex SETUP pex=truncated EXIT 1 STATUS "ok ok ok problem ok ok ok ok"
  EXPECT "^problem +compiled script: .*VelkoToolsPluginScript.pex is not a compiled script the game can read: offset 0x[0-9A-F]+: the file ends inside ")
doctor_case(changed-source SETUP psc=changed EXIT 1 STATUS "ok ok ok ok problem ok ok ok"
  EXPECT "^problem +script source: .*VelkoToolsPluginScript.psc differs from this release's")

# The plugin's log.
doctor_case(no-plugin-log SETUP log=none EXIT 1 STATUS "ok ok ok ok ok problem ok ok"
  EXPECT "^problem +plugin log: VelkoToolsPluginScript.log is not in the game folder: SKSE has not loaded the plugin since it was installed$")
doctor_case(log-refused-runtime SETUP log=runtime EXIT 1 STATUS "ok ok ok ok ok problem ok ok"
  EXPECT "^problem +plugin log: the log written .* says the plugin refused to load: the game's version was 01090200, and it works only with 09200000 \\(game version 1\\.9\\.32\\.0\\)$")
doctor_case(log-refused-editor SETUP log=editor EXIT 0 STATUS "ok ok ok ok ok cannot ok ok"
  EXPECT "^cannot tell +plugin log: the log written .* says the Creation Kit loaded it last"
         "^No problem found; 1 check could not tell")
doctor_case(huge-plugin-log SETUP log=huge EXIT 0 STATUS "${all_ok}"
  EXPECT "^ok +plugin log: .* the plugin loaded .* \\(the file is 104857600 bytes, far more than the plugin writes: only its start was read\\)$")

# The game's settings and script log.
doctor_case(script-logging-off SETUP ini=off EXIT 0 STATUS "ok ok ok ok ok ok cannot ok"
  EXPECT "^cannot tell +script logging: .*Skyrim.ini turns script logging off \\(bEnableLogging=0\\)$"
         "what to do: To let the game write its script log, add these lines to Skyrim.ini"
         "^ok +script log: .*\\(before logging was turned off\\)")
doctor_case(settings-without-section SETUP ini=nosection EXIT 0 STATUS "ok ok ok ok ok ok cannot ok"
  EXPECT "^cannot tell +script logging: .*Skyrim.ini has no \\[Papyrus\\] section, so script logging is off$")
doctor_case(settings-with-bom SETUP ini=bom EXIT 0 STATUS "${all_ok}"
  EXPECT "^ok +script logging: .* turns script logging on \\(bEnableLogging=1\\) \\(it starts with a UTF-8 byte-order mark, read past\\)$")
doctor_case(settings-in-utf16 SETUP ini=utf16 EXIT 0 STATUS "${all_ok}"
  EXPECT "^ok +script logging: .* turns script logging on \\(bEnableLogging=1\\) \\(it is saved as UTF-16 text\\)$")
doctor_case(no-settings SETUP ini=none papyrus=none EXIT 0 STATUS "ok ok ok ok ok ok cannot cannot"
  EXPECT "^cannot tell +script logging: Z:.*.Documents.My Games.Skyrim.Skyrim.ini is not there$"
         "^cannot tell +script log: .*Papyrus.0.log is not there: the game has not written a script log$")
doctor_case(script-log-errors SETUP papyrus=errors EXIT 1 STATUS "ok ok ok ok ok ok ok problem"
  EXPECT "^problem +script log: .*names VelkoToolsPluginScript in 2 lines, 1 of them errors:$"
         "^ +\\| \\[12/19/2026 - 03:10:11AM\\] error: Unable to link native function GetSpellRange on VelkoToolsPluginScript$")
doctor_case(huge-script-log SETUP papyrus=huge EXIT 1 STATUS "ok ok ok ok ok ok ok problem"
  EXPECT "^problem +script log: .*names VelkoToolsPluginScript in 2 lines, 1 of them errors:$"
         "^ +\\| \\[12/19/2026 - 04:00:00AM\\] error: a last line naming VelkoToolsPluginScript$")

# Where it runs from and what the folders are called.
doctor_case(non-ascii-folders SETUP "folder=Steam Library/Skyrim Ünïcödé 試験" "documents=Users/Jörg Åström/Documents" run=inside
  EXIT 0 STATUS "${all_ok}"
  EXPECT "^game folder: Z:.*\\\\Steam Library\\\\Skyrim Ünïcödé 試験 \\(where velko-doctor is\\)$"
         "^ok +script logging: .*.Users.Jörg Åström.Documents.My Games.Skyrim.Skyrim.ini turns script logging on")
doctor_case(not-a-game-folder SETUP game=none EXIT 1 STATUS "problem"
  EXPECT "^problem +game folder: Z:.* is not inside a game folder \\(one with TESV.exe\\)$")
doctor_case(documents-of-the-user SETUP documents=default EXIT 0 STATUS "ok ok ok ok ok ok cannot cannot"
  EXPECT "^cannot tell +script logging: C:.users.[^\\\\]+.Documents.My Games.Skyrim.Skyrim.ini is not there$")
doctor_case(bad-option SETUP extra=--jsn EXIT 2 STATUS ""
  EXPECT "^velko-doctor: unknown option '--jsn'$" "^usage: velko-doctor")
