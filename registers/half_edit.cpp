// Placeholder until the edit panel commands land.
#include "registerhalf.h"
namespace brelo {
void RegisterHalf::modifierClick() {}
void RegisterHalf::nouveauClick() {}
void RegisterHalf::annulerModificationClick() {}
void RegisterHalf::supprimerClick() {}
void RegisterHalf::validerClick() {}
void RegisterHalf::saveSequence(bool) {}
} // namespace brelo
