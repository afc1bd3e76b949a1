package tavo.instance;

import java.io.DataInputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.function.BiConsumer;

/**
 * Receives the starts that a tavo launcher with {@code singleinstance} forwards to the running
 * application, and the stop that a service launcher sends.
 *
 * <p>When a second start of the launcher finds the first one running, it sends the first one
 * its current directory and its arguments and ends. The running launcher hands each such message
 * to Java through a pipe whose full name ({@code \\.\pipe\...}) it puts in the environment
 * variable {@code TAVO_INSTANCE_PIPE}. A service launcher sends a stop through the same pipe when
 * the service is to stop. {@link #listen} and {@link #exitOnStop} open that pipe and read it, on
 * one thread whichever of them opened it: the pipe has one reader.
 *
 * <p>The pipe carries messages: a 4-byte little-endian length N (1 to 262144), then N bytes: a
 * kind byte and the body. Kind 1 is a forwarded start, its body UTF-8 fields each followed by a
 * zero byte: the directory, then the arguments. Kind 2 is a stop, its body empty. Other kinds
 * are skipped. The launcher's sources state the format in full
 * ({@code src/products/InstanceMessageFormat.h}).
 *
 * <p>A stop ends Java once either call has opened the pipe: the library reads nothing after it,
 * and calls {@code System.exit(0)} on a thread of its own, named {@code tavo-instance-stop} and
 * not a daemon, so that shutdown hooks run as on any other exit. The starts that came before the
 * stop have been handed to the listener by then. A kind-2 message is a stop whatever its body.
 */
public final class SingleInstance {
    private static final String THREAD_NAME = "tavo-instance";
    private static final String STOP_THREAD_NAME = "tavo-instance-stop";
    private static final String PIPE_VARIABLE = "TAVO_INSTANCE_PIPE";
    private static final int MAX_MESSAGE = 256 * 1024;
    private static final byte FORWARDED_START = 1;
    private static final byte STOP = 2;

    // Between two clients the launcher's pipe is briefly busy: opening it is
    // tried again, for this long in all, in these steps.
    private static final long OPEN_PATIENCE_MILLIS = 2000;
    private static final long OPEN_STEP_MILLIS = 50;

    // Held while a call opens the pipe or sets the listener, so that calls
    // from several threads take turns.
    private static final Object lock = new Object();
    // The pipe has one reader: set by the call that opened it, for good.
    private static boolean reading; // guarded by lock
    // The listener of the call to listen that returned true; until then
    // forwarded starts are read and dropped. Read by the reader's thread.
    private static volatile BiConsumer<Path, List<String>> current;

    private SingleInstance() {}

    /**
     * Starts receiving forwarded starts, if this application was started by a launcher with
     * {@code singleinstance}.
     *
     * <p>Returns {@code true} when the environment variable {@code TAVO_INSTANCE_PIPE} names a
     * pipe and it was opened, by this call or by an earlier call to {@link #exitOnStop} (the
     * starts read before this call were then dropped). From then on one daemon thread, named
     * {@code tavo-instance}, calls {@code listener} once for each forwarded start, in the order
     * they came, with the second start's current directory and an unmodifiable list of its
     * arguments (empty when it had none). Resolve relative arguments against the directory. The
     * listener runs on that thread, not on a GUI's event thread. A listener that throws has its
     * stack trace printed on {@code System.err} and is still called for the next start. A stop
     * that comes through the pipe ends Java with {@code System.exit(0)}, as {@link #exitOnStop}
     * describes, whether that was called or not.
     *
     * <p>Returns {@code false}, and does nothing else, when the variable is not set or empty
     * (the application was not started by such a launcher), when the pipe cannot be opened
     * (it is tried for up to two seconds, since a pipe can be busy for a moment), and on every
     * call after one that returned {@code true}: the pipe has one listener. A call after one that
     * returned {@code false} tries again. A call that comes while another thread's call opens the
     * pipe waits for it.
     *
     * <p>What comes through the pipe never throws. A message of a kind this library does not
     * know, a start that is not UTF-8 or not a list of fields, and one whose directory is not a
     * valid path here are skipped. A message whose length is 0 or larger than 256 KiB, or that is
     * cut short, ends the reading, as the end of the pipe and a read error do; the thread then
     * ends.
     *
     * @param listener called with the directory and the arguments of each forwarded start
     * @return whether {@code listener} is called from now on
     * @throws NullPointerException if {@code listener} is null
     */
    public static boolean listen(BiConsumer<Path, List<String>> listener) {
        Objects.requireNonNull(listener, "listener");
        synchronized (lock) {
            if (current != null) {
                return false;
            }
            // Before the reader starts, so that it hands on the first start.
            current = listener;
            if (!startReading()) {
                current = null;
                return false;
            }
            return true;
        }
    }

    /**
     * Ends Java when the launcher sends a stop, if this application was started by a launcher
     * that sends one: a service launcher, when the service is to stop. A service's application
     * calls it early in {@code main}, so that the service stops cleanly.
     *
     * <p>Returns {@code true} when the environment variable {@code TAVO_INSTANCE_PIPE} names a
     * pipe and it was opened, by this call or an earlier one, or by a call to {@link #listen}
     * that returned {@code true}. From then on the thread named {@code tavo-instance}, a daemon,
     * reads the pipe. On a stop it reads no further and calls {@code System.exit(0)} on a new
     * thread, named {@code tavo-instance-stop} and not a daemon: shutdown hooks run as on any
     * other exit. Forwarded starts are dropped unless {@link #listen} is called too, before or
     * after this, which then hands them to its listener.
     *
     * <p>Returns {@code false}, and does nothing else, when the variable is not set or empty (the
     * application was not started by such a launcher) and when the pipe cannot be opened (it is
     * tried for up to two seconds). A call after one that returned {@code false} tries again.
     * Without this call or {@link #listen} a stop reaches nobody: the service launcher then
     * stops Java as a console's Ctrl+C would, and at last ends the process.
     *
     * @return whether the pipe is read and a stop ends Java
     */
    public static boolean exitOnStop() {
        synchronized (lock) {
            return startReading();
        }
    }

    /**
     * Opens the pipe and starts its reader, unless that was done already: whether the pipe is
     * read. Called with the lock held.
     */
    private static boolean startReading() {
        if (reading) {
            return true;
        }
        String name = System.getenv(PIPE_VARIABLE);
        if (name == null || name.isEmpty()) {
            return false;
        }
        InputStream pipe = open(name);
        if (pipe == null) {
            return false;
        }
        Thread reader = new Thread(() -> receive(pipe), THREAD_NAME);
        reader.setDaemon(true);
        reader.start();
        reading = true;
        return true;
    }

    /** The pipe opened for reading, or null when it could not be opened in time. */
    private static InputStream open(String name) {
        long deadline = System.nanoTime() + OPEN_PATIENCE_MILLIS * 1_000_000;
        while (true) {
            try {
                return new FileInputStream(name);
            } catch (IOException e) {
                if (System.nanoTime() - deadline >= 0) {
                    return null;
                }
            }
            try {
                Thread.sleep(OPEN_STEP_MILLIS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return null;
            }
        }
    }

    /**
     * Reads messages until a stop, the end of the pipe or a break, handing each start to the
     * listener of the moment.
     */
    private static void receive(InputStream pipe) {
        try (DataInputStream in = new DataInputStream(pipe)) {
            byte[] length = new byte[4];
            while (true) {
                in.readFully(length);
                int n = (length[0] & 0xff) | (length[1] & 0xff) << 8 | (length[2] & 0xff) << 16
                        | (length[3] & 0xff) << 24;
                // A length past 2 GiB reads as negative.
                if (n < 1 || n > MAX_MESSAGE) {
                    return;
                }
                byte[] message = new byte[n];
                in.readFully(message);
                if (message[0] == FORWARDED_START) {
                    BiConsumer<Path, List<String>> listener = current;
                    if (listener != null) {
                        deliver(message, listener);
                    }
                } else if (message[0] == STOP) {
                    // On a thread of its own: exit waits for the shutdown
                    // hooks, and one of them may wait for this thread.
                    Thread exit = new Thread(() -> System.exit(0), STOP_THREAD_NAME);
                    exit.setDaemon(false);
                    exit.start();
                    return;
                }
            }
        } catch (IOException e) {
            // The end of the pipe, a message cut short, or a read error: the
            // launcher is gone or the pipe can no longer be trusted.
        }
    }

    /** Hands a forwarded start (kind byte first) to the listener, unless it is malformed. */
    private static void deliver(byte[] message, BiConsumer<Path, List<String>> listener) {
        // Fields: at least the directory, the last one ended by its zero byte.
        if (message.length < 2 || message[message.length - 1] != 0) {
            return;
        }
        CharsetDecoder utf8 = StandardCharsets.UTF_8.newDecoder()
                .onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        String text;
        try {
            // Without the last zero byte: the other zero bytes part the fields.
            text = utf8.decode(ByteBuffer.wrap(message, 1, message.length - 2)).toString();
        } catch (CharacterCodingException e) {
            return;
        }
        String[] fields = text.split("\0", -1);
        Path directory;
        try {
            directory = Paths.get(fields[0]);
        } catch (InvalidPathException e) {
            return;
        }
        List<String> arguments = Collections.unmodifiableList(
                Arrays.asList(Arrays.copyOfRange(fields, 1, fields.length)));
        try {
            listener.accept(directory, arguments);
        } catch (Throwable e) {
            e.printStackTrace();
        }
    }
}
