-- Ardour 7 without its window (ardour7-lua, Dummy backend) hosting both plug-in formats:
--
--   ardour7-lua ardour_session.lua create SESSION_FOLDER VST3_FOLDER LV2_URI
--     a session with one MIDI track per format, each playing the same two-note region; two
--     knobs of the VST3 set; both tracks bounced; the session saved.
--   ardour7-lua ardour_session.lua reopen SESSION_FOLDER VST3_FOLDER
--     the saved session loaded: the VST3's knobs read back, both tracks bounced again.
--   ardour7-lua ardour_session.lua preset SESSION_FOLDER VST3_FOLDER FORMAT PLUGIN PRESET [KNOBS [SAVE_AS]]
--     a session with one MIDI track of the plug-in in one format (vst3 by its name, lv2 by its
--     URI): the presets Ardour lists for it, the one named PRESET loaded as Ardour's preset menu
--     loads it, the VST3's knobs read back once its first KNOBS have all changed, and then saved
--     by Ardour as a preset of the user's named SAVE_AS; the session saved.
--
-- Lines starting with "RESULT" are for ardour_test.py, their fields apart by tabs (preset names
-- have spaces); Ardour's own messages go around them. (Ardour's print takes one string.)

local mode, folder, vst3Folder, lv2Uri = arg[1], arg[2], arg[3], arg[4]
local sessionName = "quillwave"
local regionSamples = 168000 -- 3.5 s at 48 kHz

-- Knobs of the VST3 set by the test: parameter index and value.
local knobs = { { 0, 0.3 }, { 4, 0.8 } }

-- Ardour 7.3 ignores VST3_PATH: it scans the folders of its configuration.
ARDOUR.config():set_plugin_path_vst3(vst3Folder)

local function result(...) print("RESULT\t" .. table.concat({ ... }, "\t")) end

local function midiTrack(name, instrument)
    local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                                          false, instrument, nil, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                          ARDOUR.TrackMode.Normal, true)
    assert(tracks:size() == 1, "cannot add the track " .. name)
    return tracks:front()
end

-- Ardour's Lua cannot make a MIDI region from nothing or import a file; bouncing an empty MIDI
-- track without processing gives an empty region to write the notes into. At 120 beats per
-- minute: middle C at 0.25 s and G at 2.5 s (12000 and 120000 samples), an eighth note each.
local function twoNoteRegion(scratch)
    local region = scratch:bounce_range(0, regionSamples, ARDOUR.InterThreadInfo(), ARDOUR.LuaAPI.nil_proc(), false, "notes"):to_midiregion()
    local model = region:model()
    local edit = model:new_note_diff_command("notes")
    edit:add(ARDOUR.LuaAPI.new_noteptr(1, Temporal.Beats(0, 960), Temporal.Beats(0, 960), 60, 100))
    edit:add(ARDOUR.LuaAPI.new_noteptr(1, Temporal.Beats(5, 0), Temporal.Beats(0, 960), 67, 100))
    model:apply_command(Session, edit)
    return region
end

-- Ardour prepares a playlist for playback in its butler thread: let the engine run a while
-- after a change before rendering from it.
local function letThePlaylistsSettle() ARDOUR.LuaAPI.wait_for_process_callback(50, 5000) end

local function bounce(track, label)
    local bounced = track:bounce_range(0, regionSamples, ARDOUR.InterThreadInfo(), track:main_outs(), false, track:name() .. "-" .. label)
    for channel = 0, 1 do
        result("bounce", track:name(), label, tostring(channel), bounced:source(channel):to_filesource():path())
    end
end

local function plugin(track) return track:nth_plugin(0):to_insert() end

if mode == "create" then
    assert(create_session(folder, sessionName, 48000), "cannot create the session")

    local formats = {
        { "vst3", ARDOUR.LuaAPI.new_plugin_info("Quillwave", ARDOUR.PluginType.VST3) },
        { "lv2", ARDOUR.LuaAPI.new_plugin_info(lv2Uri, ARDOUR.PluginType.LV2) },
    }
    local scratch = midiTrack("scratch", ARDOUR.PluginInfo())
    for _, format in ipairs(formats) do
        assert(not format[2]:isnil(), "Ardour does not find the " .. format[1] .. " plug-in")
        local track = midiTrack(format[1], format[2])
        track:playlist():add_region(twoNoteRegion(scratch), Temporal.timepos_t(0), 1, false, 0, 0, false)
        result("plugin", format[1], plugin(track):name())
    end

    for _, knob in ipairs(knobs) do
        assert(ARDOUR.LuaAPI.set_processor_param(plugin(Session:route_by_name("vst3")), knob[1], knob[2]))
    end

    letThePlaylistsSettle()
    for _, name in ipairs({ "vst3", "lv2" }) do bounce(Session:route_by_name(name):to_track(), "created") end
    Session:save_state("", false, false, false, false, false)
elseif mode == "reopen" then
    assert(load_session(folder, sessionName), "cannot load the session")

    for _, knob in ipairs(knobs) do
        result("knob", tostring(knob[1]), string.format("%.6f", ARDOUR.LuaAPI.get_processor_param(plugin(Session:route_by_name("vst3")), knob[1])))
    end
    for _, name in ipairs({ "vst3", "lv2" }) do result("plugin", name, plugin(Session:route_by_name(name)):name()) end

    letThePlaylistsSettle()
    for _, name in ipairs({ "vst3", "lv2" }) do bounce(Session:route_by_name(name):to_track(), "reopened") end
elseif mode == "preset" then
    local format, pluginId, presetName, knobCount = arg[4], arg[5], arg[6], tonumber(arg[7])
    assert(create_session(folder, sessionName, 48000), "cannot create the session")

    local types = { vst3 = ARDOUR.PluginType.VST3, lv2 = ARDOUR.PluginType.LV2 }
    local info = ARDOUR.LuaAPI.new_plugin_info(pluginId, types[format])
    assert(not info:isnil(), "Ardour does not find the " .. format .. " plug-in")
    local insert = plugin(midiTrack(format, info))
    local instance = insert:plugin(0)

    -- Ardour's Lua lists no presets of the plug-in itself, only its description's (for a VST3,
    -- those in ~/.vst3/presets alone).
    for preset in instance:get_info():get_presets(false):iter() do result("preset", preset.label) end

    local function knob(index) return ARDOUR.LuaAPI.get_processor_param(insert, index) end
    local before = {}
    for index = 0, instance:parameter_count() - 1 do before[index] = knob(index) end

    local chosen = instance:preset_by_label(presetName)
    assert(chosen, "Ardour lists no preset " .. presetName)
    assert(instance:load_preset(chosen), "Ardour cannot load the preset " .. presetName)
    result("loaded", instance:last_preset().label)

    -- Only the VST3's: Ardour's controls of an LV2 plug-in's patch properties stay at 0 without
    -- a window, whatever the plug-in holds (its saved state in the session tells instead).
    if format == "vst3" then
        -- The VST3 tells Ardour of the loaded values from its message thread once the load has
        -- returned (cmake/patches/vst3-deferred-state-restart.patch); until then Ardour shows the
        -- old ones. Each knob changes with the preset the test chose: the wait ends when all
        -- have (or, as a guard against a hang, after half a minute).
        local function allChanged()
            for index = 0, knobCount - 1 do
                if knob(index) == before[index] then return false end
            end
            return true
        end
        for _ = 1, 300 do
            if allChanged() then break end
            ARDOUR.LuaAPI.wait_for_process_callback(10, 1000) -- 10 cycles: about a tenth of a second
        end
        for index = 0, instance:parameter_count() - 1 do
            result("knob", tostring(index), instance:parameter_label(index), string.format("%.6f", knob(index)))
        end
        if arg[8] then
            local saved = instance:save_preset(arg[8])
            assert(saved.valid, "Ardour cannot save a preset")
            result("saved", saved.uri)
        end
    end
    Session:save_state("", false, false, false, false, false)
end

close_session()
