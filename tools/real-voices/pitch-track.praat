# Pitch track of a recording, by Praat's own autocorrelation tracker: an independent
# scorer of the corrector's output. One line per 5 ms frame: time (s) and f0 (Hz, 0
# where Praat finds the frame unvoiced). Stereo is mixed to mono first (the mean of the
# channels, as the corrector's mid signal).
# Usage: praat --run pitch-track.praat INPUT.wav OUTPUT.txt
form Pitch track
    sentence Input
    sentence Output
endform

sound = Read from file: input$
if do ("Get number of channels") > 1
    mono = Convert to mono
    removeObject: sound
    sound = mono
endif
# Time step 5 ms, floor 60 Hz, 15 candidates, not very accurate, silence threshold 0.03,
# voicing threshold 0.45, octave cost 0.01, octave-jump cost 0.35, voiced/unvoiced cost
# 0.14, ceiling 1100 Hz.
pitch = To Pitch (ac): 0.005, 60, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 1100
frames = Get number of frames
deleteFile: output$
for i to frames
    t = Get time from frame number: i
    f = Get value in frame: i, "Hertz"
    if f = undefined
        f = 0
    endif
    appendFileLine: output$, fixed$ (t, 6), " ", fixed$ (f, 4)
endfor
removeObject: sound, pitch
