#pragma once

#include "security/Seguridad.h"

#include <QDialog>

#include <memory>
#include <set>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class Sesion;

// Lista de usuarios para elegir uno ("Lista de usuarios"): búsqueda por nombre
class TfListaUsuarios : public QDialog
{
    Q_OBJECT
public:
    TfListaUsuarios(const QStringList &usuarios, QWidget *padre = nullptr);
    QString elegido() const;
    bool elige(const QString &nombre); // selecciona el renglón (pruebas)

    QLineEdit *vBusca = nullptr;
    QListWidget *lista = nullptr;
};

// "Módulo de Seguridad" (módulo 2, modal): los permisos de cada usuario por módulo y botón
class TfModSeguridad : public QDialog
{
    Q_OBJECT
public:
    explicit TfModSeguridad(Sesion &sesion, QWidget *padre = nullptr);
    ~TfModSeguridad() override;

    quint32 Acceso = 0; // Permisos[2]
    QString CveEmp;     // usuario en edición
    ValoresAcceso Valor{};
    ValoresAcceso ValorCopia{};
    std::set<int> ListModified;

    // Acciones
    void FormShow();
    void bUsuarioClick();
    void bModificarClick();
    void bGuardarClick();
    void bCancelarClick();
    bool editando() const;

    // Grupos de casillas visibles (uno por módulo del nodo elegido)
    QList<QGroupBox *> gruposVisibles() const;
    QGroupBox *grupoModulo(int modulo) const;

    // Controles
    QLineEdit *vUsuario = nullptr;
    QToolButton *bUsuario = nullptr;
    QToolButton *bModificar = nullptr;
    QToolButton *bGuardar = nullptr;
    QToolButton *bCancelar = nullptr;
    QTreeWidget *tvMenus = nullptr;
    QLabel *lTitulo = nullptr;
    QScrollArea *sbModulos = nullptr;

    // Guardado: se llama tras cada módulo escrito (pruebas)
    std::function<void(int modulo)> trasSentencia;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void construyeArbol();
    void muestraNodo(QTreeWidgetItem *nodo);
    void copiaGrupos(); // casillas visibles -> Valor
    void pintaGrupos(); // Valor -> casillas visibles
    void modoVista();
    void cargaUsuario();
    bool conectaConfig();

    Sesion &m_s;
    std::unique_ptr<DatosSeguridad> m_datos;
    QStringList m_usuarios;
    bool m_usuariosLeidos = false;
    bool m_construyendo = false;
    bool m_mostrada = false;
    QWidget *m_caja = nullptr;
    QList<QGroupBox *> m_grupos; // creados según hagan falta; se reusan
    int m_visibles = 0;
};

// Abre el editor de forma modal (tabla de módulos de la ventana principal)
void EjecutaModSeguridad(Sesion &sesion, QWidget *padre);
