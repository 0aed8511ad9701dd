// Placeholder until the filter panel commands land.
#include "registerhalf.h"
namespace brelo {
void RegisterHalf::filterYearClick() {}
void RegisterHalf::filterMonthClick() {}
void RegisterHalf::unfilterClick() {}
} // namespace brelo
