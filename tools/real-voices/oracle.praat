# An ideal hard-tuned render of a recording, to score the corrector against: Praat's own
# pitch track (the scorer's settings) quantised to the nearest equal-tempered note
# (A4 = 440 Hz) at every frame, resynthesised by Praat's pitch-synchronous overlap-add on
# the recording's own glottal pulses. Stereo is mixed to mono first.
# Usage: praat --run oracle.praat INPUT.wav OUTPUT.wav
form Oracle
    sentence Input
    sentence Output
endform

sound = Read from file: input$
if do ("Get number of channels") > 1
    mono = Convert to mono
    removeObject: sound
    sound = mono
endif
selectObject: sound
pitch = To Pitch (ac): 0.005, 60, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 1100
tier = Down to PitchTier
points = Get number of points
for i to points
    t = Get time from index: i
    f = Get value at index: i
    note = round (12 * log2 (f / 440))
    Remove point: i
    Add point: t, 440 * 2 ^ (note / 12)
endfor
selectObject: sound
manipulation = To Manipulation: 0.005, 60, 1100
plusObject: tier
Replace pitch tier
selectObject: manipulation
resynthesis = Get resynthesis (overlap-add)
Save as WAV file: output$
removeObject: sound, pitch, tier, manipulation, resynthesis
