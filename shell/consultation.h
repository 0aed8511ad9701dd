#pragma once

#include <QString>

class QWidget;

namespace brelo {

// The four totals that the monthly consultation reads back from the register windows.
struct ConsultationTotals
{
    QString a; // Form2.TotalEdit: regular incomes booked
    QString b; // Form3.TotalEdit: irregular incomes booked
    QString c; // Form2.TotalEdit2: regular outgoings done
    QString d; // Form3.TotalEdit2: irregular outgoings done
};

// The consultation's reckoning on the totals as their texts show them: each text is read
// with "." as separator; one warning, owned by owner, however many of them do not read,
// each counting 0; then (a + b) - (c + d), exactly in cents when every text that reads is
// in fixed form ("-1234.56"), in checked double arithmetic when one is in exponent form.
// Returns the balance (for exact cents, the double nearest to them).
double consultationBalance(const ConsultationTotals &totals, QWidget *owner);

} // namespace brelo
