// The station's settings, one row each:
//
//   TAVRIN_SETTING(field, name, takes, byDefault, help)
//
// field      the member of SettingValues that holds the value
// name       the environment variable, and the name in tavrin.conf
// takes      the values it takes, as --help shows them
// byDefault  the value in force when it is not set ("" when nothing is)
// help       what it does, one sentence or two, for --help
//
// Everything else is made from these rows: the record of values, the reading
// of the environment and of tavrin.conf, --help and --settings.  No include
// guard: setting_table.h includes this file once for each thing it makes.

TAVRIN_SETTING(port, "TAVRIN_PORT",
               "sim | parport | parport:/dev/parport0 | serial:/dev/ttyUSB0[:rts][:cts|:dsr|:dcd]", "sim",
               "The keying port: simulated (no hardware); the parallel port at the configured address; that "
               "parallel port device, whatever the address; a serial adapter keyed on DTR (or RTS), receiving "
               "on CTS (or DSR or DCD).")
TAVRIN_SETTING(tone, "TAVRIN_TONE", "audio | pcspkr[:/dev/input/eventN] | none", "audio",
               "The sidetone: the sound card (silent when no sound device opens), the PC speaker, or none.")
TAVRIN_SETTING(rig, "TAVRIN_RIG", "MODEL:DEVICE[:BAUD] | rigctld[:HOST[:PORT]] | none", "none",
               "Rig control through Hamlib: a rig of that model number (as rigctl -l lists them) on a serial "
               "port, or a running rigctld (localhost:4532 by default); frequency and mode are shown on row 1 "
               "and logged.")
TAVRIN_SETTING(band, "TAVRIN_BAND", "an ADIF band (20M)", "",
               "Without a rig: the band logged with each contact.")
TAVRIN_SETTING(frequency, "TAVRIN_FREQ", "megahertz (14.025)", "",
               "Without a rig: the frequency logged with each contact; it names the band.")
TAVRIN_SETTING(ptt, "TAVRIN_PTT", "serial:/dev/ttyUSB1[:rts|:dtr] | parport[:PIN] | rig | none", "none",
               "The PTT line: RTS (or DTR) of a serial port (on the keying port's own device, the line that "
               "does not key); data pin 3 to 9 of the keying parallel port (3 by default); the rig's PTT "
               "through TAVRIN_RIG (set off on every connection, read back after every transmission).")
TAVRIN_SETTING(pttLead, "TAVRIN_PTT_LEAD", "0 to 2000", "0",
               "Milliseconds from PTT on to the first key-down.")
TAVRIN_SETTING(pttTail, "TAVRIN_PTT_TAIL", "0 to 60000", "0",
               "Milliseconds PTT stays on after the last element (0: PTT follows each whole transmission); a "
               "tail holds it across pauses in typing.")
TAVRIN_SETTING(portTrace, "TAVRIN_PORT_TRACE", "FILE", "",
               "Receives one line per port write and one \"<seconds> PTT <0|1>\" line per PTT change; emptied "
               "at the start.")
TAVRIN_SETTING(transcript, "TAVRIN_TRANSCRIPT", "FILE | none", "transcript.txt",
               "What is keyed and decoded, a line per transmission or reception (in the station folder by "
               "default).")
TAVRIN_SETTING(receive, "TAVRIN_RX", "audio | audio:NAME | SOUND-FILE | TIMING-FILE", "",
               "The receive line: the sound card's default input (the radio's audio output, decoded by the "
               "tone detector); the input device of that name, or the first whose name contains NAME, or its "
               "number (see --list-audio; audio:pulse is a PulseAudio or PipeWire server's default source); a "
               "sound file (WAV, FLAC, OGG, MP3) played from the first F9 as if the radio gave it; or a timing "
               "file (\"<level> <milliseconds>\" lines) for the simulated port.")
TAVRIN_SETTING(decode, "TAVRIN_DECODE", "soft | classic | adaptive", "",
               "Receive decoding: soft (the default from audio: whole elements and letters weighed on the tone "
               "detector's soft evidence against a timing model that follows the sender's speed, the set speed only its "
               "first guess), classic (the default from a keyed line; one "
               "unit estimate, word space at four units) or adaptive (separate dot, dash and gap estimates: "
               "weighted, Farnsworth and hand-sent code).")
TAVRIN_SETTING(blanker, "TAVRIN_BLANKER", "on | off", "off",
               "The noise blanker in front of the tone detector: static crashes far above the band are cut out "
               "of the audio and read as no evidence at all (on); it delays the reception by 14 ms and may cost "
               "the first milliseconds of a strong signal's first mark after a silence.")
TAVRIN_SETTING(listen, "TAVRIN_LISTEN", "always", "",
               "In keyboard mode the audio receive line (TAVRIN_RX) is decoded all the time, the text shown on "
               "the row above the window and written to the transcript; unset: only F9.")
TAVRIN_SETTING(listenHang, "TAVRIN_LISTEN_HANG", "0 to 10000", "",
               "Milliseconds the decoder stays deaf after each key-up, so the station's own signal is not "
               "copied (unset: two dots at the sending speed plus the audio's latency).")
TAVRIN_SETTING(iq, "TAVRIN_IQ", "on | off", "off",
               "On: a two-channel source of the skimmer (tavrin --skim) is I and Q, the signals from minus to "
               "plus half the rate about the centre; off: its first channel is audio.")
TAVRIN_SETTING(scp, "TAVRIN_SCP", "FILE", "",
               "A list of active calls, one a line (the public super-check-partial file), that the skimmer "
               "spots at their first copy; every other call needs two.")
TAVRIN_SETTING(skim, "TAVRIN_SKIM", "on | off", "",
               "The skimmer, which spots the calls heard anywhere in the receive audio's passband: on from the "
               "start, off never; unset, it starts with TAVRIN_SPOTS or when the band map (F10) first opens.")
TAVRIN_SETTING(spots, "TAVRIN_SPOTS", "PORT | HOST:PORT", "",
               "Serves every spot heard as a DX-cluster telnet line on that port (the loopback interface unless "
               "a host is named: 0.0.0.0:7300 for the network); a logger types a call at \"login: \" and gets "
               "the spots of the last TAVRIN_SPOT_AGE minutes, then each new one.")
TAVRIN_SETTING(spotAge, "TAVRIN_SPOT_AGE", "1 to 1440", "15",
               "Minutes a spot stays in the band map after it was last heard.")
TAVRIN_SETTING(spacing, "TAVRIN_SPACING", "standard | wide", "standard",
               "Keyed spacing: 3 units between characters and 7 between words, or 4 and 8.")
