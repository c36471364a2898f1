/*
 * Both calls end in ChoosePersonality: a value sets the test's choice, an empty optional withdraws
 * it.
 */
#include "platform/testing/writer_personality.h"

#include "platform/linux/common/platform_personality.h"

namespace standin::testing {

void SetWriterPersonality(WriterPersonality personality) { ChoosePersonality(personality); }
void ResetWriterPersonality() { ChoosePersonality(std::nullopt); }

}  // namespace standin::testing
