/*
 * Turns the period setting of the price-change list into filter dates, a caption and a saved text,
 * and lets the user edit it in a dialog. VistaPeriodo holds the choice as a cPeriodo code.
 * TfPeriodo shows the same choice with radio-button tags that put days at 2 and the date range at
 * 3, the reverse of cPeriodo, so ponVista and tomaVista swap those two codes. Call ponVista before
 * showing the dialog and tomaVista after it is accepted. valorGuardado and lee convert the struct
 * to and from its semicolon-separated text.
 */
#include "prices/Periodo.h"

#include "common/FechaUtil.h"
#include "common/Util.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

bool VistaPeriodo::rango(const QDate &hoy, QDate *desde, QDate *hasta) const
{
    // Codes 0 and anything outside 1..5 give false, meaning no date condition. Code 4 copies
    // pfecha1/pfecha2 without checking them.
    switch (cPeriodo) {
    case 1:
        *desde = hoy.addDays(-30LL * cMeses);
        *hasta = hoy;
        return true;
    case 2:
        *desde = cfecha1;
        *hasta = cfecha2;
        return true;
    case 3:
        *desde = hoy.addDays(-qint64(cDias));
        *hasta = hoy;
        return true;
    case 4:
        *desde = pfecha1;
        *hasta = pfecha2;
        return true;
    case 5:
        *desde = hoy;
        *hasta = hoy;
        return true;
    default:
        return false;
    }
}

// The cases are tried in order and the first match wins. A single day gives one date. A start on
// the 1st that ends on the last day of the same month gives the long month name and year. A start
// on January 1 with an end on December 31 gives the start year alone. A start on a 1st that ends
// on a month end gives "short/year a short/year". Anything else gives "date al date".
QString TextoRango(const QDate &inicio, const QDate &fin)
{
    if (inicio == fin)
        return FechaTexto(inicio);
    if (inicio.day() == 1 && fin == UltimoDiaMes(inicio))
        return MesLargo(inicio.month()) + QStringLiteral(" del ") + QString::number(inicio.year());
    if (inicio.day() == 1 && inicio.month() == 1 && fin.month() == 12 && fin.day() == 31)
        return QString::number(inicio.year());
    if (inicio.day() == 1 && fin == UltimoDiaMes(fin))
        return MesCorto(inicio.month()) + QLatin1Char('/') + QString::number(inicio.year()) + QStringLiteral(" a ") +
               MesCorto(fin.month()) + QLatin1Char('/') + QString::number(fin.year());
    return FechaTexto(inicio) + QStringLiteral(" al ") + FechaTexto(fin);
}

QString VistaPeriodo::texto(const QDate &hoy)
{
    switch (cPeriodo) {
    case 0:
        return QStringLiteral("Todos los meses");
    case 1:
        return cMeses == 1 ? QStringLiteral("Último mes") : QStringLiteral("Últimos %1 meses").arg(cMeses);
    case 2:
        if (!cfecha1.isValid() || !cfecha2.isValid())
            return QStringLiteral("Todos los meses");
        return TextoRango(cfecha1, cfecha2);
    case 3:
        return cDias == 1 ? QStringLiteral("Último día") : QStringLiteral("Últimos %1 días").arg(cDias);
    case 4:
        // Missing or non-positive capture dates also reset cPeriodo to 0, so the next rango call
        // applies no date condition. The caption is then a single space.
        if (!pfecha1.isValid() || !pfecha2.isValid() || DiaANumero(pfecha1) <= 0 || DiaANumero(pfecha2) <= 0) {
            cPeriodo = 0;
            return QStringLiteral(" ");
        }
        return TextoRango(pfecha1, pfecha2);
    case 5:
        return QStringLiteral("Hoy: ") + FechaTexto(hoy);
    default:
        return {};
    }
}

// The dates are written only for code 2 with both dates valid; every other case writes 0 and 0.
// For example, the last 3 months saves "1;3;1;0;0".
QString VistaPeriodo::valorGuardado() const
{
    const bool fechas = cPeriodo == 2 && cfecha1.isValid() && cfecha2.isValid();
    return QStringLiteral("%1;%2;%3;%4;%5")
        .arg(cPeriodo)
        .arg(cMeses)
        .arg(cDias)
        .arg(fechas ? DiaANumero(cfecha1) : 0)
        .arg(fechas ? DiaANumero(cfecha2) : 0);
}

bool VistaPeriodo::lee(const QString &valor, const QDate &hoy)
{
    const QStringList partes = valor.split(QLatin1Char(';'));
    // One or two parts return false and change nothing. With three or more parts, every field is
    // overwritten.
    if (partes.size() <= 2)
        return false;
    // Valores fuera de rango caen en los seguros: todos, 1 mes, 1 día
    const int p = int(TextoEntero(partes[0]));
    cPeriodo = p >= 0 && p <= 5 ? p : 0;
    const int m = int(TextoEntero(partes[1]));
    cMeses = m >= 1 && m <= 999 ? m : 1;
    const int d = int(TextoEntero(partes[2]));
    cDias = d >= 1 && d <= 999 ? d : 1;
    // The dates fall back to hoy when the value has no fourth and fifth parts or when they fail
    // the check below.
    cfecha1 = hoy;
    cfecha2 = hoy;
    if (partes.size() >= 5) {
        const qint64 a = TextoEntero(partes[3]), b = TextoEntero(partes[4]);
        // Entre 1900 y 2200, y en orden
        if (a > 0 && a < 110000 && b >= a && b < 110000) {
            cfecha1 = NumeroADia(int(a));
            cfecha2 = NumeroADia(int(b));
        }
    }
    return true;
}

// The parts are read as day/month/year. Fewer than three parts, or a combination that is not a
// real date such as 31/02, gives today.
QDate FechaDeTexto(const QString &texto)
{
    const QStringList p = texto.split(QLatin1Char('/'));
    if (p.size() < 3)
        return QDate::currentDate();
    const QDate f(int(TextoEntero(p[2])), int(TextoEntero(p[1])), int(TextoEntero(p[0])));
    return f.isValid() ? f : QDate::currentDate();
}

// ------------------------------------------------------------------ diálogo

TfPeriodo::TfPeriodo(QWidget *padre) : QDialog(padre)
{
    setWindowTitle(QStringLiteral("Período a mostrar"));
    auto *grupo = new QGroupBox(QStringLiteral("Mostrar documentos"), this);
    auto *rej = new QGridLayout(grupo);
    rTodos = new QRadioButton(QStringLiteral("Todos los meses"), grupo);
    rMeses = new QRadioButton(QStringLiteral("Últimos:"), grupo);
    rDias = new QRadioButton(QStringLiteral("Últimos:"), grupo);
    rPeriodo = new QRadioButton(QStringLiteral("Período:"), grupo);
    rCaptura = new QRadioButton(QStringLiteral("Período de captura"), grupo);
    rHoy = new QRadioButton(QStringLiteral("Hoy"), grupo);
    // The button ids are the same tags that opcion returns. They follow the row order, so days is
    // 2 and the date range is 3.
    auto *botones = new QButtonGroup(this);
    botones->addButton(rTodos, 0);
    botones->addButton(rMeses, 1);
    botones->addButton(rDias, 2);
    botones->addButton(rPeriodo, 3);
    botones->addButton(rCaptura, 4);
    botones->addButton(rHoy, 5);
    vMeses = new QSpinBox(grupo);
    vDias = new QSpinBox(grupo);
    for (QSpinBox *s : {vMeses, vDias}) {
        s->setRange(1, 999);
        s->setValue(1);
    }
    vInicial = new QDateEdit(QDate::currentDate(), grupo);
    vFinal = new QDateEdit(QDate::currentDate(), grupo);
    for (QDateEdit *e : {vInicial, vFinal}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    rej->addWidget(rTodos, 0, 0, 1, 4);
    rej->addWidget(rMeses, 1, 0);
    rej->addWidget(vMeses, 1, 1);
    rej->addWidget(new QLabel(QStringLiteral("meses"), grupo), 1, 2);
    rej->addWidget(rDias, 2, 0);
    rej->addWidget(vDias, 2, 1);
    rej->addWidget(new QLabel(QStringLiteral("días"), grupo), 2, 2);
    rej->addWidget(rPeriodo, 3, 0);
    rej->addWidget(vInicial, 3, 1);
    rej->addWidget(new QLabel(QStringLiteral("al"), grupo), 3, 2);
    rej->addWidget(vFinal, 3, 3);
    rej->addWidget(rCaptura, 4, 0, 1, 4);
    rej->addWidget(rHoy, 5, 0, 1, 4);
    bAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    bCancelar = new QPushButton(QStringLiteral("Ca&ncelar"), this);
    bAceptar->setDefault(true);
    auto *abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(bAceptar);
    abajo->addWidget(bCancelar);
    auto *caja = new QVBoxLayout(this);
    caja->addWidget(grupo);
    caja->addLayout(abajo);
    // Any toggle re-runs habilita, so only the spin box or date edits of the checked option stay
    // enabled.
    connect(botones, &QButtonGroup::idToggled, this, [this](int, bool) { habilita(); });
    connect(vFinal, &QDateEdit::editingFinished, this, &TfPeriodo::vFinalEnter);
    connect(bAceptar, &QPushButton::clicked, this, &TfPeriodo::bAceptarClick);
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    rTodos->setChecked(true);
    habilita();
}

// Walks the buttons in tag order and returns the first checked one; 0 if none is checked.
int TfPeriodo::opcion() const
{
    const QRadioButton *r[] = {rTodos, rMeses, rDias, rPeriodo, rCaptura, rHoy};
    for (int i = 0; i < 6; ++i)
        if (r[i]->isChecked())
            return i;
    return 0;
}

void TfPeriodo::habilita()
{
    const int t = opcion();
    vMeses->setEnabled(t == 1);
    vDias->setEnabled(t == 2);
    vInicial->setEnabled(t == 3);
    vFinal->setEnabled(t == 3);
}

// A start on the 1st of a month always moves the end to that month's last day, even if the user
// typed a later end. Otherwise the end is only raised to the start when it falls before it.
void TfPeriodo::vFinalEnter()
{
    const QDate i = vInicial->date();
    if (i.day() == 1)
        vFinal->setDate(UltimoDiaMes(i));
    else if (vFinal->date() < i)
        vFinal->setDate(i);
}

void TfPeriodo::bAceptarClick()
{
    // An inverted range in the date-range option becomes the whole month of the start date before
    // the dialog closes.
    if (rPeriodo->isChecked() && vFinal->date() < vInicial->date())
        vFinal->setDate(UltimoDiaMes(vInicial->date()));
    accept();
}

void TfPeriodo::ponVista(const VistaPeriodo &v)
{
    vMeses->setValue(v.cMeses);
    vDias->setValue(v.cDias);
    // The date edits keep their current value unless the start date is valid and has a positive
    // day number.
    if (v.cfecha1.isValid() && DiaANumero(v.cfecha1) > 0) {
        vInicial->setDate(v.cfecha1);
        vFinal->setDate(v.cfecha2);
    }
    // cPeriodo 2 es la opción "Período:" (Tag 3) y 3 la de días (Tag 2)
    const int tag = v.cPeriodo == 2 ? 3 : v.cPeriodo == 3 ? 2 : v.cPeriodo;
    QRadioButton *r[] = {rTodos, rMeses, rDias, rPeriodo, rCaptura, rHoy};
    // qBound keeps a bad cPeriodo from indexing outside the six buttons.
    r[qBound(0, tag, 5)]->setChecked(true);
    habilita();
}

void TfPeriodo::tomaVista(VistaPeriodo &v) const
{
    // Clearing both dates first means only the date-range option keeps dates. valorGuardado then
    // writes zeros for every other option.
    v.cfecha1 = QDate();
    v.cfecha2 = QDate();
    const int tag = opcion();
    v.cPeriodo = tag == 3 ? 2 : tag == 2 ? 3 : tag;
    if (tag == 3) {
        v.cfecha1 = vInicial->date();
        v.cfecha2 = vFinal->date();
    }
    v.cMeses = vMeses->value();
    v.cDias = vDias->value();
}
