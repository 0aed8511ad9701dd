// The table of differences between the regular register window and the irregular one.
// Everything not listed here is one design, built by registerwindow.cpp and halflayout.cpp.
#include "registerwindow.h"

#include "datafolder.h"

namespace brelo {

const RegisterDesign &RegisterDesign::regular()
{
    static const RegisterDesign design{
        Kind::Regular,
        "Form2",
        QStringLiteral("Gestion Régulière"),
        913, 909,
        {TableFileId::RegularIncomes, TableFileId::RegularOutgoings},
        {QStringLiteral("Entrées Régulières"), QStringLiteral("Sorties Régulières")},
        QStringLiteral("Entrées / Sorties Irrégulières"),
        QStringLiteral("Retour à la page principale "),
        {QStringLiteral("Opération"), QStringLiteral("Operation")},
        {QStringLiteral("Copie Régulière (Mise à jour nouveau mois)"),
         QStringLiteral("Copie Régulière (Mise à jour nouveau mois)")},
        {QStringLiteral("Copie les entrées régulières d'un mois à l'autre "),
         QStringLiteral("Copie les sorties régulières d'un mois à l'autre ")},
        {QStringLiteral("Button25"), QStringLiteral("Button29")},
        {QStringLiteral("regentre"), QStringLiteral("regsort")},
        {432, 515},
    };
    return design;
}

const RegisterDesign &RegisterDesign::irregular()
{
    static const RegisterDesign design{
        Kind::Irregular,
        "Form3",
        QStringLiteral("Gestion Irrégulière"),
        914, 908,
        {TableFileId::IrregularIncomes, TableFileId::IrregularOutgoings},
        {QStringLiteral("Entrées Irrégulières"), QStringLiteral("Sorties Irrégulières")},
        QStringLiteral("Entrées / Sorties Régulières"),
        QStringLiteral("Retour a la page principale "),
        {QStringLiteral("Operation"), QStringLiteral("Operation")},
        // The irregular window's outgoing copy panel lost its accent; the user has always seen it so.
        {QStringLiteral("Copie Régulière (Mise à jour nouveau mois)"),
         QStringLiteral("Copie Réguliere (Mise à jour nouveau mois)")},
        {QStringLiteral("Copie les entrées irrégulières d'un mois à l'autre "),
         QStringLiteral("Copie les sorties irrégulières d'un mois à l'autre ")},
        {QStringLiteral("Annuler"), QStringLiteral("Button25")},
        {QStringLiteral("iregentre"), QStringLiteral("iregsort")},
        {450, 525},
    };
    return design;
}

} // namespace brelo
