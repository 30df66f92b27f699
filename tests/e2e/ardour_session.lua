-- Runs in ardour7-lua, Ardour's headless session host, with the "None (Dummy)" backend whose
-- "Sine Wave" input (-18 dBFS) feeds one stereo track with the plug-in in the given format.
--   ardour7-lua ardour_session.lua create DIR FORMAT   a new session: Drive +6 dB, saved; then an
--                                                     automation lane for Drive, played (not saved)
--   ardour7-lua ardour_session.lua reopen DIR FORMAT   the saved session in a new process
-- One format a process: the LV2 and the VST3 each bring a copy of the framework, and two copies
-- set up and take down the X input extensions from their own threads at once, which can crash.
-- Prints "key value" lines for the calling script to judge; Lua errors end the run non-zero.
local mode, dir = arg[1], arg[2]
local rate = 48000
local uri = "urn:kav-audio:brv720"
local formats = { arg[3] }
-- Drive's range is -18..+18 dB: the VST3 exposes it normalised, the LV2 as a patch property in dB.
local drive_value = {
  LV2 = function (db) return db end,
  VST3 = function (db) return (db + 18) / 36 end,
}

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
backend:set_buffer_size (256)

local function say (key, value) print (key .. " " .. tostring (value)) end

-- The control through which Ardour shows and sets a parameter: for the LV2 a patch property,
-- named after its address; for the VST3 a plug-in parameter, named by the plug-in.
local function control (proc, format, id, label)
  local auto = proc:to_automatable ()
  for p in auto:all_automatable_params ():iter () do
    local c = auto:automation_control (p, false)
    if format == "LV2" and c:name () == "property-" .. uri .. ":" .. id then return c end
    if format == "VST3" and p:type () == ARDOUR.AutomationType.PluginAutomation
       and proc:to_insert ():plugin (0):parameter_label (p:id ()) == label then
      return c
    end
  end
  error ("no " .. label .. " control in the " .. format .. " plug-in")
end

local function drive_control (proc, format) return control (proc, format, "drive", "Drive") end

local function wait_for_sample (s)
  while Session:transport_sample () < s do sleep (0.01) end
end

local tracks, drives = {}, {}

-- Prints each track's louder channel's peak (dBFS) over the transport range [from, to) seconds.
local function say_levels (key, from, to)
  wait_for_sample (from * rate)
  for _, format in ipairs (formats) do tracks[format]:peak_meter ():reset_max () end
  wait_for_sample (to * rate)
  for _, format in ipairs (formats) do
    local meter = tracks[format]:peak_meter ()
    say (format .. "." .. key, math.max (meter:meter_level (0, ARDOUR.MeterType.MeterPeak),
                                         meter:meter_level (1, ARDOUR.MeterType.MeterPeak)))
  end
end

-- The level that reaches the plug-in, read with the track's meter moved to its input for a while.
local function say_input_levels ()
  for _, format in ipairs (formats) do tracks[format]:set_meter_point (ARDOUR.MeterPoint.MeterInput, false) end
  say_levels ("input", 0.1, 0.3)
  for _, format in ipairs (formats) do tracks[format]:set_meter_point (ARDOUR.MeterPoint.MeterPostFader, false) end
end

local function roll_from_start ()
  Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
  while Session:transport_rolling () or Session:transport_sample () ~= 0 do sleep (0.01) end
  Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
end

local function stop ()
  Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
  while Session:transport_rolling () do sleep (0.01) end
end

if mode == "create" then
  assert (create_session (dir, "brv720", rate), "cannot create the session")
  ARDOUR.LuaAPI.list_plugins () -- fills the plug-in manager's lists, which new_plugin searches
  for _, format in ipairs (formats) do
    local track = Session:new_audio_track (2, 2, nil, 1, format, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true):front ()
    local id = format == "LV2" and uri or "KAV BRV 720"
    local proc = ARDOUR.LuaAPI.new_plugin (Session, id, ARDOUR.PluginType[format], "")
    assert (not proc:isnil (), "Ardour cannot instantiate the " .. format)
    track:add_processor_by_index (proc, 0, nil, true)
    tracks[format], drives[format] = track, drive_control (proc, format)
  end
else
  assert (load_session (dir, "brv720"), "cannot load the session")
  say ("loaded", 1)
  for _, format in ipairs (formats) do
    local track = Session:route_by_name (format):to_track ()
    tracks[format], drives[format] = track, drive_control (track:nth_plugin (0), format)
    say (format .. ".drive_reopened", drives[format]:get_value ())
  end
end

for _, format in ipairs (formats) do
  -- Rolling with no regions plays the input only when the track monitors it.
  tracks[format]:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
end

if mode == "create" then
  roll_from_start ()
  say_input_levels ()
  say_levels ("level_0dB", 0.4, 0.7)
  stop ()
  if tracks.LV2 then
    -- Mix starts at 100 %: whether Ardour shows that tells whether it takes values from the plug-in.
    say ("LV2.mix_fresh", control (tracks.LV2:nth_plugin (0), "LV2", "mix", "Mix"):get_value ())
  end
  for _, format in ipairs (formats) do
    drives[format]:set_value (drive_value[format] (6), PBD.GroupControlDisposition.NoGroup)
  end
end

roll_from_start ()
for _, format in ipairs (formats) do say (format .. ".drive", drives[format]:get_value ()) end
say_levels ("level", 0.5, 1.0)
stop ()

if mode == "create" then
  Session:save_state ("", false, false, false, false, false)
  say ("saved", 1)

  -- Drive from 0 to +6 dB over the first two seconds, played back.
  for _, format in ipairs (formats) do
    local list = drives[format]:alist ()
    list:add (Temporal.timepos_t (0), drive_value[format] (0), false, true)
    list:add (Temporal.timepos_t (2 * rate), drive_value[format] (6), false, true)
    drives[format]:set_automation_state (ARDOUR.AutoState.Play)
  end
  roll_from_start ()
  local windows = { { 0.0, 0.25 }, { 0.9, 1.1 }, { 2.2, 2.5 } }
  for i, w in ipairs (windows) do say_levels ("automated_" .. i, w[1], w[2]) end
  stop ()
end

if mode == "reopen" then
  -- Shows that a modification would have been seen in this process.
  say ("marking", 1)
  Session:set_dirty ()
  roll_from_start ()
  say_input_levels ()
  stop ()
end
