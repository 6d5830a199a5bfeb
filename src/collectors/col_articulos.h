#pragma once

#include "app/MForm.h"
#include "collectors/Colectora.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class Sesion;

// "Archivo de artículos" (módulo 91): genera ART.TXT para las colectoras y lo sube con ptComm
class Tfcol_articulos : public TMForm
{
    Q_OBJECT
public:
    explicit Tfcol_articulos(Sesion &sesion, QWidget *padre = nullptr);

    // Lee exe_ptcomm, com, pt_address y listaprecios1
    void ConfigColectora();
    // "Generar el archivo"
    void GeneraArchivo();
    // "HT-630" o "PT-630"
    void SubeColectora(const QString &modelo);

    // Trabajo
    QString ptComExe;
    QString Puerto; // texto del ajuste; se valida al subir
    QString Address;
    QString idPrecio; // texto del ajuste; se valida al generar
    QString bat;

    // Controles
    QToolButton *bGenerar = nullptr;
    QToolButton *bSubir = nullptr;
    QMenu *menuSubir = nullptr;
    QAction *aHT630 = nullptr;
    QAction *aPT630 = nullptr;
    QPlainTextEdit *vLog = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void log(const QString &renglon);
    Sesion *m_sesion;
};
