// Placeholder until the month-to-month copy lands.
#include "registerhalf.h"
namespace brelo {
void RegisterHalf::copyButtonClick() {}
void RegisterHalf::copyAnnulerClick() {}
void RegisterHalf::copyValiderClick() {}
} // namespace brelo
