/*
 * Dialog that asks which spreadsheet columns hold the key, name, units and location, and on which
 * row the data starts. The constructor builds the form and fills it from the saved settings
 * through FormShow. bAceptarClick checks the letters and, when the box is ticked, saves them
 * before accepting.
 */
#include "labels/ImpExcel.h"

#include "common/Mensaje.h"
#include "common/Util.h"
#include "labels/AjustesEtiquetas.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

QLineEdit *Letras(QWidget *padre)
{
    // Column fields take up to three letters and are upper-cased as the user types, with the
    // cursor kept in place. setText doesn't emit textEdited, so the change doesn't trigger itself
    // again.
    auto *e = new QLineEdit(padre);
    e->setMaxLength(3);
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
    });
    return e;
}

QString OValor(const QString &v, const char *omision)
{
    // A blank or whitespace-only setting falls back to the default; any other value is trimmed.
    return v.trimmed().isEmpty() ? S(omision) : v.trimmed();
}

} // namespace

TfImpExcel::TfImpExcel(LectorAjustesEtiquetas &ajustes, QWidget *padre) : QDialog(padre), m_ajustes(ajustes)
{
    setWindowTitle(S("Importar de Excel"));
    auto *forma = new QFormLayout;
    vExcelClave = Letras(this);
    vExcelNombre = Letras(this);
    vExcelUnidades = Letras(this);
    edExcelLoc = Letras(this);
    vExcelRenglon = new QSpinBox(this);
    vExcelRenglon->setRange(1, 65535);
    vExcelRenglon->setValue(2);
    forma->addRow(S("Columna de la clave del artículo:"), vExcelClave);
    forma->addRow(S("Columna del nombre del artículo:"), vExcelNombre);
    forma->addRow(S("Columna de las unidades:"), vExcelUnidades);
    forma->addRow(S("Columna de  localización:"), edExcelLoc);
    forma->addRow(S("Renglón donde inician los datos:"), vExcelRenglon);
    chSaveConfig = new QCheckBox(S("Guardar esta configuración"), this);
    bAceptar = new QPushButton(S("&Aceptar"), this);
    bCancelar = new QPushButton(S("&Cancelar"), this);
    bAceptar->setDefault(true);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(bAceptar);
    botones->addWidget(bCancelar);
    auto *v = new QVBoxLayout(this);
    v->addLayout(forma);
    v->addWidget(chSaveConfig);
    v->addLayout(botones);
    connect(bAceptar, &QPushButton::clicked, this, &TfImpExcel::bAceptarClick);
    connect(bCancelar, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

void TfImpExcel::FormShow()
{
    vExcelClave->setText(OValor(m_ajustes.registro(S("ImpExcelClaveStr")), "A"));
    vExcelNombre->setText(OValor(m_ajustes.registro(S("ImpExcelNombreStr")), "B"));
    vExcelUnidades->setText(OValor(m_ajustes.registro(S("ImpExcelUnidadesStr")), "C"));
    bool ok = false;
    // A saved row that isn't a number falls back to 2, and the spin box clamps any other value to
    // 1..65535.
    const int renglon = OValor(m_ajustes.registro(S("ImpExcelRenglon")), "2").toInt(&ok);
    vExcelRenglon->setValue(ok ? renglon : 2);
    // The location field is always emptied rather than loaded.
    edExcelLoc->clear();
}

void TfImpExcel::bAceptarClick()
{
    const QString clave = QuitaBlancos(vExcelClave->text());
    const QString nombre = QuitaBlancos(vExcelNombre->text());
    const QString unidades = QuitaBlancos(vExcelUnidades->text());
    // The cleaned letters are written back so the user sees what was checked.
    vExcelClave->setText(clave);
    vExcelNombre->setText(nombre);
    vExcelUnidades->setText(unidades);
    // The table holds references to the local strings, which are valid only during this call.
    const struct
    {
        QLineEdit *campo;
        const QString &letras;
        const char *mensaje;
    } revisa[] = {
        {vExcelClave, clave, "El nombre de la columna para la clave no es válido"},
        {vExcelNombre, nombre, "El nombre de la columna para el nombre no es válido"},
        {vExcelUnidades, unidades, "El nombre de la columna para las unidades no es válido"},
    };
    for (const auto &r : revisa)
        if (ColumnaExcel(r.letras) == 0) {
            Mensaje(S(r.mensaje), TituloAviso(), MsjInformacion);
            r.campo->setFocus();
            return;
        }
    // Only the key, name and units columns must differ; the location column isn't compared.
    if (clave == nombre || clave == unidades || nombre == unidades) {
        Mensaje(S("Las letras de columna deben ser diferentes"), TituloAviso(), MsjInformacion);
        vExcelClave->setFocus();
        return;
    }
    // Settings are written only when the box is ticked. The row is stored as text, and the
    // location column is not saved.
    if (chSaveConfig->isChecked()) {
        m_ajustes.escribe(S("ImpExcelClaveStr"), clave);
        m_ajustes.escribe(S("ImpExcelNombreStr"), nombre);
        m_ajustes.escribe(S("ImpExcelUnidadesStr"), unidades);
        m_ajustes.escribe(S("ImpExcelRenglon"), QString::number(vExcelRenglon->value()));
    }
    accept();
}
