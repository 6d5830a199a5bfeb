#pragma once

#include "platform/EscritorPerfiles.h"
#include "platform/PerfilesErp.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Un perfil de conexión: nombre, servidor, protocolo y carpeta de datos.
// Al aceptar lo valida y lo escribe; si no se puede, avisa y sigue abierto.
class TfPerfil : public QDialog
{
    Q_OBJECT
public:
    // 'anterior' vacío: perfil nuevo
    TfPerfil(EscritorPerfiles &escritor, const PerfilConexion &perfil, const QString &anterior, QWidget *padre = nullptr);

    PerfilConexion perfil() const;
    // Nombre con el que quedó guardado
    QString guardado() const { return m_guardado; }

    QLineEdit *eNombre() const { return m_eNombre; }
    QLineEdit *eServidor() const { return m_eServidor; }
    QComboBox *cbProtocolo() const { return m_cbProtocolo; }
    QLineEdit *eDirectorio() const { return m_eDirectorio; }
    QPushButton *bAceptar() const { return m_bAceptar; }

    void bAceptarClick();

private:
    EscritorPerfiles &m_escritor;
    QString m_anterior, m_guardado;
    QLineEdit *m_eNombre, *m_eServidor, *m_eDirectorio;
    QComboBox *m_cbProtocolo;
    QPushButton *m_bAceptar, *m_bCancelar;
};

// Lista de perfiles de conexión del ERP: agregar, modificar, eliminar y probar.
// "Probar" abre Config.fdb del perfil con el usuario y la contraseña dados.
class TfPerfiles : public QDialog
{
    Q_OBJECT
public:
    TfPerfiles(FuentePerfiles fuente, QString usuario, QString clave, QWidget *padre = nullptr);

    // Último perfil agregado o modificado ("" si ninguno)
    QString ultimoGuardado() const { return m_ultimo; }
    // Hubo cambios en el archivo
    bool cambiado() const { return m_cambiado; }

    QListWidget *lista() const { return m_lista; }
    QPushButton *bAgregar() const { return m_bAgregar; }
    QPushButton *bModificar() const { return m_bModificar; }
    QPushButton *bEliminar() const { return m_bEliminar; }
    QPushButton *bProbar() const { return m_bProbar; }
    QPushButton *bCerrar() const { return m_bCerrar; }

    void bAgregarClick();
    void bModificarClick();
    void bEliminarClick();
    void bProbarClick();

private:
    void llena(const QString &elegir);
    void actualizaBotones();
    const PerfilConexion *elegido() const;

    FuentePerfiles m_fuente;
    EscritorPerfiles m_escritor;
    QString m_usuario, m_clave, m_ultimo;
    bool m_cambiado = false;
    QListWidget *m_lista;
    QPushButton *m_bAgregar, *m_bModificar, *m_bEliminar, *m_bProbar, *m_bCerrar;
};
