#pragma once

#include "SungPhrase.h"

// The demo phrase: two lines of a tune in A minor, sung legato, with some notes
// deliberately off key by 20 to 40 cents so that pitch correction is audible.
pitchvoices::Phrase demoPhrase();
